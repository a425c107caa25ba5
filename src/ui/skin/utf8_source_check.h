#pragma once
// The window's sources hand their string literals to Qt, which reads them as UTF-8. The core
// passes -fexec-charset=GB18030 on to everything that links it; this stops a build where that flag
// won over the UTF-8 one.

static_assert(sizeof("下") == 4, "Qt sources must be compiled with -fexec-charset=UTF-8");
