/*
 * Keeps the process-wide login flag; each set emits changed(), even when the value stays the same.
 */
#include "library_statusManager/provider/vopa_auth_provider.h"

VopaAuthProvider& VopaAuthProvider::instance() {
    static VopaAuthProvider* const single = new VopaAuthProvider();
    return *single;
}

void VopaAuthProvider::setIsLoginState2(bool value) {
    m_isLoginState2 = value;
    notifyListeners();
}
