// The conversion tables of the build as the install tree's shipped copies, and a common writable
// directory below the test's root, for the life of the object (the converters find their tables
// through these two paths); the previous paths are put back after it.
#pragma once

#include <sys/stat.h>

#include <string>

#include "nls/convert/nl_convert_providers.h"

namespace hlx::test {

class ShippedTables {
  public:
    explicit ShippedTables(const std::string& commonDirectory) {
        common() = commonDirectory;
        mkdir(commonDirectory.c_str(), 0700);
        previous_ = nlSetPathsProvider({[] { return common(); }, [] { return std::string(HLX_BINARY_DIR) + "/nltables"; }});
    }
    ~ShippedTables() { nlSetPathsProvider(previous_); }
    ShippedTables(const ShippedTables&) = delete;
    ShippedTables& operator=(const ShippedTables&) = delete;

  private:
    static std::string& common() {
        static std::string path;
        return path;
    }
    NlPathsProvider previous_{};
};

}  // namespace hlx::test
