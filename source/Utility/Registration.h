#pragma once
// RTTR's own RTTR_REGISTRATION with a name of its own at each use. RTTR's macro defines one fixed
// file-local function and type in every file that uses it, so two such files cannot be compiled as
// one unit, as the CI's unity build does; here each use is numbered by __COUNTER__.
#include <rttr/registration>

#define BLASTOVAR_REGISTRATION_NUMBERED(n)                                                         \
    static void RTTR_CAT(blastovar_register_types_, n)();                                          \
    namespace {                                                                                    \
    struct RTTR_CAT(BlastovarTypeRegistrar, n) {                                                   \
        RTTR_CAT(BlastovarTypeRegistrar, n)() { RTTR_CAT(blastovar_register_types_, n)(); }        \
    };                                                                                             \
    }                                                                                              \
    static const RTTR_CAT(BlastovarTypeRegistrar, n) RTTR_CAT(blastovar_type_registrar_, n);       \
    static void RTTR_CAT(blastovar_register_types_, n)()
#define BLASTOVAR_REGISTRATION_AT(n) BLASTOVAR_REGISTRATION_NUMBERED(n)
// Used as RTTR_REGISTRATION is: BLASTOVAR_REGISTRATION { registration::class_<T>(...)...; }
#define BLASTOVAR_REGISTRATION BLASTOVAR_REGISTRATION_AT(__COUNTER__)
