#pragma once
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

// Reflected classes holding every kind of value the serializer knows; shared by the serializer
// tests and the file-loading fuzz target.
namespace SerializationFixture {

enum class Mood { Calm = 0, Angry = 1, Sleepy = 2, Unnamed = 9 /* deliberately not registered */ };

struct Inner {
    int count = 0;
    std::string label;
    float scale = 1.0f;
};

struct Sample {
    bool flag = false;
    char letter = 0;
    std::int8_t tiny = 0;
    std::int32_t number = 0;
    std::uint32_t positive = 0;
    std::int64_t big = 0;
    std::uint64_t huge = 0;
    float ratio = 0.0f;
    double precise = 0.0;
    Mood mood = Mood::Calm;
    std::string name;
    std::vector<int> numbers;
    std::vector<std::string> words;
    std::vector<std::vector<float>> grid;
    std::array<int, 3> fixed{};
    glm::vec2 v2{0.0f};
    glm::vec3 v3{0.0f};
    glm::vec4 v4{0.0f};
    Inner inner;
    std::shared_ptr<Inner> shared;
    std::vector<Inner> inners;
    std::vector<std::shared_ptr<Inner>> sharedList;
    std::map<std::string, int> table; // not encodable: saved as null
};

// A class whose property throws when read or written, standing in for any failure deep inside a
// save or a load.
struct Exploding {
    int Get() const;
    void Set(int value);
    static std::string message;
};

} // namespace SerializationFixture
