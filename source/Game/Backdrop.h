#pragma once
#include <glm/vec2.hpp>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Game {

class GameObject;

// The parallax backdrop behind an arena, shared by the level, the registration room and the
// winners' circle. A backdrop is up to seven pictures, registered as the textures "BGL1" to "BGL7",
// each shown by one game object made from the archetype "Background".
namespace Backdrop {

constexpr int kMaxLayers = 7;
// Where the layers sit in the world before any parallax moves them.
inline const glm::vec2 kOrigin{-130.0f, 100.0f};

// The texture name of layer n, counted from 1: "BGL1" to "BGL7".
std::string TextureName(int n);

// Swaps the backdrop pictures: the textures "BGL1", "BGL2"... held now are taken out of the
// resource manager (stopping at the first name it does not hold, which it logs), the files
// <resource root>Textures/Environment/<filePrefix><n>.png for n = 1 to `count` are loaded as "BGL<n>",
// and a prototype "Background" (a white sprite on "BGL1") replaces the archetype of that name.
// The old pictures are then deleted: every live object's sprite that still shows one is pointed at
// "notexture" first. Called where the screens call it, in their enter (the draw lists were emptied
// at the state change and hold no copy of an old picture); on the loading worker, like the enter.
// Returns the number of layers now loaded, counting up to the first file that could not be read.
int LoadTextures(const std::string& filePrefix, int count);

// How one layer (0 = "BGL1") is placed and drawn.
struct LayerPlacement {
    glm::vec2 position{kOrigin};
    glm::vec2 scale{1.0f, 1.0f};
    int renderLayer = 0;
    float zOffset = 0.0f;
};

// One object per loaded layer, from layer 0 up to the first "BGL" name that resolves to the
// "notexture" fallback: made from the archetype "Background" at the layer's position, scaled, and
// given a new sprite on its texture (white, blend mode 4, the layer's render layer and z offset).
// Returns the objects in layer order.
std::vector<std::shared_ptr<GameObject>> MakeLayers(const std::function<LayerPlacement(int layer)>& place);

// A layer the level moves against the camera: its object's id and its parallax factor
// (1 stays fixed on the screen, 0 stays fixed in the world).
struct BackgroundRecord {
    unsigned objectID = 0;
    float parallax = 0.0f;
};

// Where a layer of parallax f goes for the camera position `camera` (camera space, so the world
// point at the centre of the screen is 2 * camera).
glm::vec2 ParallaxPosition(glm::vec2 camera, float f);

// Moves each record's object to its parallax position. A record whose object is gone is logged
// ("Attempted to update invalid background!" on "Error") and kept.
void Update(const std::vector<BackgroundRecord>& records, glm::vec2 camera);

} // namespace Backdrop
} // namespace Game
