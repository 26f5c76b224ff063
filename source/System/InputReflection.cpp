// Input types as the inspectors and the serializer see them.
#include "System/InputManager.h"
#include "Utility/Registration.h"


// Registers the input enums and classes with RTTR, so that the types and their listed members can
// be reached by string name. Those strings are the lookup keys and stand apart from the C++ names:
// sdlCode is found as "SDL Code". InputMapping and AxisMapping list no properties here, so
// reflection knows the types but none of their fields.
BLASTOVAR_REGISTRATION
{
    using namespace rttr;
    using namespace System;

    registration::enumeration<ButtonState>("ButtonState")(value("Released", Released), value("Triggered", Triggered), value("Curr", Curr));
    registration::enumeration<eGamepadButtons>("GamepadButtons")(value("Face Down", FaceDown), value("Face Up", FaceUp));

    registration::class_<InputFrame>("InputFrame").constructor<>();
    registration::class_<ControllerProfile>("ControllerProfile").constructor<>();
    registration::class_<InputMapping>("InputMapping");
    registration::class_<ButtonMapping>("ButtonMapping")
        .property("state", &ButtonMapping::state)
        .property("button", &ButtonMapping::button)
        .property("SDL Code", &ButtonMapping::sdlCode);
    registration::class_<AxisMapping>("AxisMapping");

    registration::class_<InputManager>("InputManager")
        .property("NumConnectedControllers", &InputManager::numConnectedControllers)
        .property("Current Input", &InputManager::currentInput)
        .property("Last Input", &InputManager::lastInput)
        .property("InputMaps", &InputManager::inputMaps);
}
