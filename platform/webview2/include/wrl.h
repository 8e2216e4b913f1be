// Umbrella header of the Windows Runtime C++ template library as Portico uses it.
// mingw-w64 ships only ComPtr (wrl/client.h) and the module pieces; Callback and Make
// come from our own wrl/event.h and wrl/implements.h beside this file.

#ifndef PORTICO_WRL_H
#define PORTICO_WRL_H

#include <wrl/client.h>
#include <wrl/implements.h>
#include <wrl/module.h>
#include <wrl/event.h>

#endif  // PORTICO_WRL_H
