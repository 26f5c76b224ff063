#pragma once
#include <rttr/type>

#include <array>
#include <string>

namespace System::Graphics {

// The particle name list: entry i is the archetype name of effect number i (the particleIndex of
// an effect request); an empty entry is a number without an effect. Read from
// SaveObjects/ParticleNames.json, never written.
class ParticleTypeManager {
public:
    static constexpr std::size_t kSize = 31;

    // The name of effect `index`; empty for an unused number and for any number outside the list.
    const std::string& Name(int index) const;

    std::array<std::string, kSize> nameList;

    RTTR_ENABLE()
};

} // namespace System::Graphics
