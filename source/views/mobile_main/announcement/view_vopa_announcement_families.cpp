/*
 * Builds the table from family tag to board family: vopaSiteFamilies() asks one factory function
 * per tag for its BoardFamily and returns the filled hash by value.
 */
#include "views/mobile_main/announcement/view_vopa_announcement_collection_state.h"
#include "views/mobile_main/announcement/view_vopa_announcement_goehs.h"
#include "views/mobile_main/announcement/view_vopa_announcement_goesw.h"
#include "views/mobile_main/announcement/view_vopa_announcement_icems.h"
#include "views/mobile_main/announcement/view_vopa_announcement_jbedu.h"
#include "views/mobile_main/announcement/view_vopa_announcement_jne.h"

QHash<QString, BoardFamily> vopaSiteFamilies() {
    QHash<QString, BoardFamily> families;
    // A key must be spelled exactly as lookups spell the tag, since QString keys compare
    // case-sensitively.
    families.insert(QStringLiteral("jbedu"), jbeduBoardFamily());
    families.insert(QStringLiteral("icems"), icemsBoardFamily());
    families.insert(QStringLiteral("goesw"), goeswBoardFamily());
    families.insert(QStringLiteral("goehs_as"), goehsBoardFamily());
    families.insert(QStringLiteral("goesh"), goeshBoardFamily());
    families.insert(QStringLiteral("jne"), jneBoardFamily());
    return families;
}
