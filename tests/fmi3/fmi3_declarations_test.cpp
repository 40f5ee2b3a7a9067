// The library's declarations against the standard's: this file includes the
// standard's own headers, then the library's files that are written with
// type names only (the function types, the export declarations, the checks
// of every type, size and enumerator value), which then take the standard's
// types in place of ours. Where an export or a type differs from the
// standard's, this file does not compile. The standard's headers come first
// on the include path, as in FMPy's build of the sources, so that a header of
// ours with a standard header's name would shadow it here.
#include "fmi3Functions.h"

#include "fmi3_function_types.h"
#include "fmi3_exports.h"
#include "fmi3_type_checks.h"

#include <gtest/gtest.h>

#include "fmi3_function_names.h"

namespace {

// Each name the tests know is declared with its standard function type.
#define BRIMGATE_FMI3_SAME_TYPE(name)                                                   \
    static_assert(fmi3TypeChecks::Same<decltype(name), name##TYPE>::value,              \
                  #name " is not declared with the standard's type");
BRIMGATE_FMI3_FUNCTIONS(BRIMGATE_FMI3_SAME_TYPE)
#undef BRIMGATE_FMI3_SAME_TYPE

// The header version the library answers with fmi3GetVersion.
TEST(Declarations, TheStandardsHeadersAreVersion3_0) { EXPECT_STREQ(fmi3Version, "3.0"); }

}  // namespace
