#pragma once
// Where the tests find the build's programs and the source tree's files, found when the
// tests run rather than written into their compile commands: a compile command that names
// the checkout's folder would make every test file miss the compiler cache in another
// checkout (a CI clone).
#include <QString>

namespace TestPaths {

// The folder of the running test program: the build's bin folder, beside kestrel-sim,
// kestrel-cli, kestrel-pack, Config/ and the language files.
QString binDir();
QString sim();
QString cli();
QString pack();
// The source tree, as the build recorded it in bin/kestrel-tests-source-dir (or
// $KESTREL_SOURCE_DIR when set).
QString sourceDir();
// The tests' folder of the source tree (fixtures under <module>/data).
QString testDataDir();

} // namespace TestPaths
