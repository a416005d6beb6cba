// The module's entry points, callable in-process as well.
#pragma once

#include "idehook/interfaces.hpp"

namespace kvidehook {

HRESULT get_class_object(const CLSID* clsid, const IID* iid, void** out);
HRESULT can_unload_now();
HRESULT register_server();
HRESULT unregister_server();

}  // namespace kvidehook
