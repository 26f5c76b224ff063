#pragma once
#include "ObjectComponent/Component.h"

#include <glm/vec2.hpp>

#include <memory>
#include <string>

namespace System::Graphics {
class SpineInstance;
}

namespace ObjectComponent {

// A skeletal character: its own pose and animation state over a skeleton file the resource manager
// holds. Each frame it follows the owner's transform, poses the skeleton's bones and, while visible,
// hands the posed skeleton to the renderer as one mesh. The brawler drives the animation state.
//
// A file the resource manager does not hold, or one that failed to load, leaves the instance without
// skeleton and animation state (logged once, at construction): the component then draws nothing.
class SpineComponent : public Component {
public:
    static constexpr ComponentType kType = ComponentType::Spine;

    SpineComponent(const std::shared_ptr<Game::GameObject>& owner, const std::string& spineFileName);
    ~SpineComponent() override;

    void Update(float dt) override;
    // Same file and offset; visibility, tint and animation start afresh.
    std::shared_ptr<Component> Clone(std::shared_ptr<Game::GameObject> newOwner) override;
    void Inspect() override;

    const std::string& GetSpineFileName() const { return spineFileName; }

    std::unique_ptr<System::Graphics::SpineInstance> instance;
    bool bVisible = true;
    glm::vec2 offset{0.0f, 0.0f}; // from the owner's transform position
private:
    std::string spineFileName;

public:
    RTTR_ENABLE(Component)
};

} // namespace ObjectComponent
