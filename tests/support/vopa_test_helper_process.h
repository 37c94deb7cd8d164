#pragma once

namespace vopa_test {

// A test program that also serves as the second process of its own test (a second window, say)
// registers that process's entry here from a static initialiser when its environment asks for it.
// The program's main() then runs it in place of the tests, once every global of the program is
// initialised, keeping the environment (data folders) of the test that started it.
using HelperMain = int (*)();
void setHelperMain(HelperMain entry);

} // namespace vopa_test
