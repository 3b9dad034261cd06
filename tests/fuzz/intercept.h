#pragma once

/// Defines `name` as what other source files reach when they call `symbol`, and declares the original as `nameReal`.
/// The build finds these lines and has the linker wrap each symbol, so the library needs no switch for fuzzing. For a
/// member function the first parameter is the object.
#define ZEL_INTERCEPT(symbol, Returned, name, ...)           \
    Returned name##Real(__VA_ARGS__) asm("__real_" #symbol); \
    Returned name(__VA_ARGS__) asm("__wrap_" #symbol);       \
    Returned name(__VA_ARGS__)
