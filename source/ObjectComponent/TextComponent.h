#pragma once
#include "ObjectComponent/Component.h"
#include "System/Graphics/Text.h"

#include <glm/vec2.hpp>

#include <functional>
#include <memory>
#include <string>

namespace ObjectComponent {

// Writing that follows an object: its Text sits at the object's position plus the offset and is
// submitted every update while visible, word-wrapped when a wrap width is set.
class TextComponent : public Component {
public:
    static constexpr ComponentType kType = ComponentType::Text;

    TextComponent(const std::shared_ptr<Game::GameObject>& owner, float wrapWidth);
    TextComponent(const std::shared_ptr<Game::GameObject>& owner, const std::string& text, float wrapWidth);

    void Update(float dt) override;
    // A cloned object carries no text.
    std::shared_ptr<Component> Clone(std::shared_ptr<Game::GameObject> newOwner) override { return nullptr; }

    glm::vec2 scale{1.0f, 1.0f};
    glm::vec2 offset{0.0f, 0.0f};
    std::shared_ptr<System::Graphics::Text> text;
    float wrapWidth = 0.0f; // > 0 submits wrapped to that width
    bool bVisible = true;
    // When set, where the text is drawn, from where it would stand (the text's position: the
    // owner's position plus the offset) and the owner's position: what places a label clear of the
    // HUD places it in the frame its owner moved.
    std::function<glm::vec2(const System::Graphics::Text& text, glm::vec2 origin)> placement;

    RTTR_ENABLE(Component)
};

} // namespace ObjectComponent
