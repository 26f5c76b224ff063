#pragma once
#include "ObjectComponent/Component.h"

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>
#include <rttr/type>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace System::Graphics {

class Texture;
class Mesh;
class Sprite;
class Animator;

// How a sprite, a GUI sprite, a particle emitter or a Spine mesh is blended. The registered names are
// the ones saved files carry.
enum SpriteBlendMode : std::int32_t {
    BM_Normal = 0,
    BM_Alpha = 1,
    BM_Add = 2,
    BM_Screen = 3,
    BM_Multiply = 4,
};

// The blend factors the renderer sets, without tying this header to GL.
enum class BlendFactor : std::uint8_t { SrcAlpha, OneMinusSrcAlpha, One, DstAlpha };
struct BlendFunction {
    BlendFactor source;
    BlendFactor destination;
    bool operator==(const BlendFunction& o) const { return source == o.source && destination == o.destination; }
    bool operator!=(const BlendFunction& o) const { return !(*this == o); }
};
// The blend function most drawing uses, and the one the renderer starts each frame with.
constexpr BlendFunction kUsualBlend{BlendFactor::SrcAlpha, BlendFactor::OneMinusSrcAlpha};
// The blend function a mode draws with; empty for the modes that keep whatever the previous draw set.
std::optional<BlendFunction> BlendFunctionOf(std::int32_t mode);
// The labels of the editors' blend-mode lists, by value.
const char* BlendModeLabel(std::int32_t mode);

// What an owner's transform does to a sprite drawn on it: its position is added to the sprite's, its
// scale multiplies the sprite's size, and its rotation adds to the sprite's angle.
struct SpritePlacement {
    glm::vec2 position{0.0f};
    glm::vec2 scale{1.0f};
    float rotation = 0.0f;
};

// A grid of equal cells over a sprite's texture; turns the current cell into the sprite's UVs.
class SpriteSheet {
public:
    // Writes the owner's "UVcoords" for the current cell; does nothing while inactive.
    void UpdateUV();

    Sprite* owner = nullptr;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t frame = 0;       // counted row by row from the top-left cell
    std::uint32_t frameNumber = 0; // cell count
    std::uint32_t column = 0;
    std::uint32_t row = 0;
    glm::vec2 uvSize{1.0f, 1.0f};
    std::uint8_t active = 0;

    RTTR_ENABLE()
};

// A sheet's column or row count, as typed, beside the other count: at least 1, and small enough that
// the cell count (columns x rows), and with it every frame number, fits an int (65536 x 65536 would
// wrap to 0 cells). SetSpriteSheet keeps to it; the editors' fields use it to show the sheet made.
std::uint32_t LimitSheetCount(std::int64_t typed, std::int64_t other);

// The sprite component (slot 2): a textured quad with colour, blend mode, layer and depth offset,
// drawn by value through Renderer::SubmitSprite.
//
// Ownership: the sprite that a game object holds owns its Animator. Copies taken for the draw lists
// (or by GUI nodes) share it; the Animator refers back to the sprite it drives by plain pointer, so
// nothing keeps a destroyed object's sprite alive.
class Sprite : public ObjectComponent::Component {
public:
    static constexpr ObjectComponent::ComponentType kType = ObjectComponent::ComponentType::Sprite;

    // A null texture (tests, the renderer's own lines) gives a 0 x 0 size instead of a crash.
    Sprite(Texture* texture, Mesh* mesh);
    Sprite(Texture* texture, Mesh* mesh, const std::shared_ptr<Game::GameObject>& owner);
    // The usual way of making a sprite component: owner, colour, layer 2.
    static std::shared_ptr<Sprite> Make(const std::shared_ptr<Game::GameObject>& owner, Texture* texture, Mesh* mesh,
                                        const glm::vec4& colour);
    // Copies share the Animator; the copy's sheet writes the copy's own UVs.
    Sprite(const Sprite& other);
    Sprite& operator=(const Sprite& other);
    // The clone form: a new owner, "Angle" 0, an empty "texture" string; the Animator is not copied.
    Sprite(const Sprite& source, const std::shared_ptr<Game::GameObject>& newOwner);
    ~Sprite() override;

    // Submits a copy for drawing, then steps the Animator.
    void Update(float dt) override;
    // Its owner's transform as it stands now, for drawing it; none without an owner or a transform.
    SpritePlacement OwnerPlacement() const;
    std::shared_ptr<ObjectComponent::Component> Clone(std::shared_ptr<Game::GameObject> newOwner) override;
    // Clone's copy, typed: the clone form of the constructor with a copy of every clip of the Animator.
    std::shared_ptr<Sprite> CloneSprite(const std::shared_ptr<Game::GameObject>& newOwner) const;
    void Inspect() override;

    // A grid of columns x rows over the texture (the counts kept to LimitSheetCount, columns first);
    // makes the sheet active and shrinks "size" to a cell.
    void SetSpriteSheet(std::uint32_t columns, std::uint32_t rows);
    // Replaces (and releases) the Animator; null removes it.
    void SetAnimator(std::shared_ptr<Animator> newAnimator);
    Animator* GetAnimator() const { return animator.get(); }

    Texture* texture = nullptr;
    Mesh* mesh = nullptr;
    SpriteSheet spriteSheet;
    std::shared_ptr<Animator> animator;
    std::int32_t layer = 0;
    float zOffset = 0.0f;
    glm::vec2 offsetPos{0.0f, 0.0f};
    glm::vec2 pivot{0.0f, 0.0f};
    glm::vec2 size{0.0f, 0.0f};
    glm::vec4 UVcoords{0.0f, 0.0f, 1.0f, 1.0f};
    glm::vec4 Color{1.0f, 1.0f, 1.0f, 1.0f};
    float Angle = 0.0f;
    SpriteBlendMode blendMode = BM_Normal;
    std::string textureName; // reflected as "texture"; kept, never read by drawing or loading

    RTTR_ENABLE(ObjectComponent::Component)

private:
    void CopyFields(const Sprite& other);
};

// The texture picker of the sprite inspector and the art viewer: sets outName to the chosen
// resource-manager name (or to the name of `current` when nothing is chosen) and returns it.
std::string& TextureSelector(std::string& outName, Texture* current);

} // namespace System::Graphics
