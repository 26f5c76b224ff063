// The one camera, the projection, and where each sprite lands through them.
#include "System/Graphics/Renderer/Camera.h"

#include "System/Graphics/Renderer/Renderer.h"

#include "System/Message.h"
#include "System/MessageQueue.h"

#include <glm/gtc/matrix_transform.hpp>

using System::Graphics::Sprite;
using System::Graphics::SpritePlacement;

// Turns camera position and zoom into a view and a projection, and multiplies these with a
// sprite's placement into one matrix. Both matrices are stored results: after the position
// changes, UpdateView and UpdateProjection must both run, after a zoom change UpdateProjection
// alone, before CurrentView copies them.
void Camera::UpdateView()
{
    view = glm::lookAt(glm::vec3(position, 0.0f), glm::vec3(position, -1.0f), glm::vec3(0.0f, 1.0f, 0.0f));
}

namespace Renderer {

namespace {

Camera theCamera;

} // namespace

Camera* camera = &theCamera;
glm::mat4 projection = glm::ortho(-640.0f, 640.0f, -360.0f, 360.0f, 0.1f, 100.0f);

// Layers stand 20 apart, and z from -0.1 down to -100 is visible: layer 0 without offset lies at
// -99.9, just inside the far plane, layer 4 at -19.9.
float LayerDepth(std::int32_t layer, float zOffset) { return static_cast<float>(layer - 5) * 20.0f + 0.1f + zOffset; }

void UpdateProjection()
{
    // A larger zoom shows more world: 2 spans 2560 x 1440 units.
    const float halfW = kLogicalWidth * 0.5f * camera->zoom;
    const float halfH = kLogicalHeight * 0.5f * camera->zoom;
    projection = glm::ortho(camera->position.x - halfW, camera->position.x + halfW, camera->position.y - halfH, camera->position.y + halfH,
                            0.1f, 100.0f);
}

void Resize(unsigned width, unsigned height)
{
    UpdateProjection();
    MessageQueue::GetInstance()->Send(MESSAGE_WINDOW_RESIZED);
}

View CurrentView() { return {projection, camera->view}; }

glm::mat4 SpriteMatrix(const View& eye, const Sprite& sprite, const SpritePlacement& owner, bool background)
{
    const glm::vec2 position = sprite.offsetPos + owner.position;
    const glm::vec2 size = sprite.size * owner.scale;
    const float angle = sprite.Angle + owner.rotation;
    const float depth = background ? sprite.zOffset - 99.9f : LayerDepth(sprite.layer, sprite.zOffset);
    glm::mat4 model(1.0f);
    if (sprite.pivot == glm::vec2(0.0f)) {
        model = glm::translate(model, glm::vec3(position, depth));
        model = glm::rotate(model, angle, glm::vec3(0.0f, 0.0f, 1.0f));
    } else {
        // The last two translations add up to -pivot, so the sprite turns about its pivot, which
        // the owner's scale leaves unscaled.
        const glm::vec2 turnAt = position + sprite.pivot;
        model = glm::translate(model, glm::vec3(turnAt, depth));
        model = glm::rotate(model, angle, glm::vec3(0.0f, 0.0f, 1.0f));
        model = glm::translate(model, glm::vec3(-turnAt, 0.0f));
        model = glm::translate(model, glm::vec3(position, 0.0f));
    }
    model = glm::scale(model, glm::vec3(size, 1.0f));

    glm::mat4 view = eye.view;
    if (background) {
        // Parallax: zOffset 0 hardly follows the camera, 99.9 moves with the world.
        const float k = 1.0f + depth / 100.0f;
        // Scales only the view's share of the camera position; the projection's stays whole. With
        // the camera at x 100, zOffset 0 gives k 0.001 and centres x 100.1, while 99.9 gives k 1
        // and centres 200.
        view[3][0] *= k;
        view[3][1] *= k;
    }
    return eye.projection * view * model;
}

glm::mat4 SpriteMatrix(const Sprite& sprite, bool background) { return SpriteMatrix(CurrentView(), sprite, sprite.OwnerPlacement(), background); }

} // namespace Renderer
