/*
 * Copies the component's scale and position into its Text on every update, then submits it if
 * visible. Changes made directly to the Text's scale or position are overwritten by the next
 * update.
 */
#include "ObjectComponent/TextComponent.h"

#include "Game/GameObject.h"
#include "ObjectComponent/TransformComponent.h"
#include "System/Graphics/Renderer/Renderer.h"

namespace ObjectComponent {

TextComponent::TextComponent(const std::shared_ptr<Game::GameObject>& owner, float wrapWidth)
    : Component(kType, owner), text(std::make_shared<System::Graphics::Text>()), wrapWidth(wrapWidth)
{
}

TextComponent::TextComponent(const std::shared_ptr<Game::GameObject>& owner, const std::string& value, float wrapWidth)
    : TextComponent(owner, wrapWidth)
{
    text->SetText(value);
}

void TextComponent::Update(float)
{
    text->scale = scale;
    glm::vec2 origin{0.0f, 0.0f};
    if (const Game::GameObject* object = OwnerObject())
        if (const auto* transform = object->Get<TransformComponent>()) origin = {transform->Position.x, transform->Position.y};
    // Without an owner or transform the origin is (0, 0), so the offset alone is the position.
    text->position = origin + offset;
    // Called after scale and default position are set, since it may read both from the text; its
    // result replaces the position entirely.
    if (placement) text->position = placement(*text, origin);
    if (!bVisible) return;
    if (wrapWidth > 0.0f) text->SubmitWrapped(wrapWidth);
    else Renderer::SubmitText(*text);
}

} // namespace ObjectComponent
