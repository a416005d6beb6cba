// The registry-script processor of the stand-in. A script is a list of hive
// blocks (HKLM or HKCR, or their long names) holding keys:
//
//   [NoRemove|ForceRemove] NAME [= s 'VALUE'] [{ ... }]
//   val NAME = s 'VALUE'
//
// A name or value is a bare word or a text in apostrophes ('' stands for
// one). Before reading, every %NAME% is replaced by the value of the
// replacement of that name (compared without regard to case; %% is one %).
// Registering creates every key (ForceRemove deletes it first) and sets its
// values; unregistering deletes every key not marked NoRemove with all below
// it, walks into NoRemove keys and deletes the values named there. A script
// that cannot be read changes nothing.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "idehook/platform/com.hpp"

namespace kvplat {

struct Replacement {
    std::string name;
    std::string value;
};

// S_OK, E_FAIL for a script that cannot be read, else the registry's error.
HRESULT run_registry_script(std::string_view script, const std::vector<Replacement>& replacements,
                            bool register_mode);

}  // namespace kvplat
