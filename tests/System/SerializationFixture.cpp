/*
 * Describes the fixture types to rttr and defines the accessors of one type whose property cannot
 * be read or written. Code working through rttr sees the registered strings and not the member
 * names, so those strings are what tests must use: the member ratio is reached as "Frictional
 * Coefficient".
 */
#include "System/SerializationFixture.h"
#include "Utility/Registration.h"


#include <stdexcept>

namespace SerializationFixture {

// The percent signs matter: code that used this text as a format string would alter it or read
// arguments that do not exist.
std::string Exploding::message = "disk 100% full %s";
int Exploding::Get() const { throw std::runtime_error(message); }
// Setting throws as well as getting, so both directions can be tested for an exception raised
// inside a property call.
void Exploding::Set(int) { throw std::runtime_error(message); }

} // namespace SerializationFixture

// The default constructors let rttr create these types from their description alone. "Boom" is
// registered through its accessors, not a member pointer, so that touching it runs the code that
// throws.
BLASTOVAR_REGISTRATION
{
    using namespace rttr;
    using namespace SerializationFixture;
    registration::enumeration<Mood>("Mood")(value("Calm", Mood::Calm), value("Angry", Mood::Angry), value("Sleepy", Mood::Sleepy));
    registration::class_<Inner>("SerializationFixture::Inner")
        .constructor<>()
        .property("Count", &Inner::count)
        .property("Label", &Inner::label)
        .property("Scale", &Inner::scale);
    registration::class_<Sample>("SerializationFixture::Sample")
        .constructor<>()
        .property("Flag", &Sample::flag)
        .property("Letter", &Sample::letter)
        .property("Tiny", &Sample::tiny)
        .property("Number", &Sample::number)
        .property("Positive", &Sample::positive)
        .property("Big", &Sample::big)
        .property("Huge", &Sample::huge)
        .property("Frictional Coefficient", &Sample::ratio)
        .property("Precise", &Sample::precise)
        .property("Mood", &Sample::mood)
        .property("Name", &Sample::name)
        .property("Numbers", &Sample::numbers)
        .property("Words", &Sample::words)
        .property("Grid", &Sample::grid)
        .property("Fixed", &Sample::fixed)
        .property("Position", &Sample::v2)
        .property("Offset", &Sample::v3)
        .property("Colour", &Sample::v4)
        .property("Inner", &Sample::inner)
        .property("Shared", &Sample::shared)
        .property("Inners", &Sample::inners)
        .property("Shared List", &Sample::sharedList)
        .property("Table", &Sample::table);
    registration::class_<Exploding>("SerializationFixture::Exploding")
        .constructor<>()
        .property("Boom", &Exploding::Get, &Exploding::Set);
}
