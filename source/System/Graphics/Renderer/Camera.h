#pragma once
// The one camera, the orthographic projection over the logical screen, and where a sprite lands
// through them.
#include "System/Graphics/Sprite.h"

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>

// The one camera. Its position enters both the projection and the view, so the world point at the
// centre of the screen is twice the position.
class Camera {
public:
    void UpdateView();

    float zoom = 1.0f;
    glm::mat4 view{1.0f};
    glm::vec2 position{0.0f, 0.0f};
};

namespace Renderer {

extern Camera* camera;
extern glm::mat4 projection;

// The projection over 1280 x 720 logical units times the zoom, from the camera.
void UpdateProjection();

// A camera's projection and view, taken at one moment.
struct View {
    glm::mat4 projection{1.0f};
    glm::mat4 view{1.0f};
};
View CurrentView();

// The model-view-projection matrix of one sprite as Draw computes it, through `eye`, its owner's
// transform handed in.
glm::mat4 SpriteMatrix(const View& eye, const System::Graphics::Sprite& sprite, const System::Graphics::SpritePlacement& owner, bool background);
// The same through the camera as it stands, with the sprite's own owner (exposed for tests).
glm::mat4 SpriteMatrix(const System::Graphics::Sprite& sprite, bool background);

} // namespace Renderer
