// The particle windows: the "Particle System" window with its lists, the emitter window that edits
// one live emitter, its "Add Module" window and every module's section.
#include "System/Graphics/Particles/ParticleEditor.h"

#include "System/Engine.h"
#include "System/Graphics/Particles/ModuleFactory.h"
#include "System/Graphics/Particles/ParticleEmitterCPU.h"
#include "System/Graphics/Particles/SpawnerModules.h"
#include "System/Graphics/Particles/UpdaterModules.h"
#include "System/Graphics/Renderer/Renderer.h"
#include "System/ResourceManager.h"
#include "System/WindowManager.h"

#include <SDL.h>
#include <imgui.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <string>

using namespace System::Graphics;

namespace ParticleEditor {

// One state serves every window and module section in this file. It is built on the first call and
// handed out by reference, so what a widget writes is still there next frame. Fields such as the
// "New Point" values are therefore shared by all emitters, not kept per emitter.
State& Editor()
{
    static State state;
    return state;
}

// Assigns defaults over the one existing object, so a reference taken earlier from Editor() stays
// valid and simply sees the reset values.
void ResetState() { Editor() = State(); }

// Converts window pixels, with the origin at the top left and y down, to world units with y up. In
// a 1000 x 500 window the pixel (750, 125) is (0.25, 0.25) from the centre, so at zoom 1 it lies a
// quarter of the logical width right of the view's centre and a quarter of the logical height
// above it.
glm::vec2 MouseToWorld(glm::vec2 mousePixels, glm::vec2 windowSize, const Camera& camera)
{
    // A window size of zero would divide by zero on the next line, so each side counts as at least
    // one pixel.
    const glm::vec2 size(std::max(windowSize.x, 1.0f), std::max(windowSize.y, 1.0f));
    const glm::vec2 fromCentre(mousePixels.x / size.x - 0.5f, 0.5f - mousePixels.y / size.y);
    const glm::vec2 view(Renderer::kLogicalWidth * camera.zoom, Renderer::kLogicalHeight * camera.zoom);
    // The camera position enters doubled: a camera at (10, 0) puts the window's centre at world
    // (20, 0). The zoom scales the visible extent, so a larger zoom makes one pixel cover more of
    // the world.
    return 2.0f * camera.position + fromCentre * view;
}

// Reads the window size and the camera on every call, so a resize or a camera move takes effect at
// once. Without a window the default size stands in.
glm::vec2 MouseWorldPosition()
{
    int w = WindowManager::kDefaultWidth, h = WindowManager::kDefaultHeight;
    if (WindowManager::window) SDL_GetWindowSize(WindowManager::window, &w, &h);
    // Stands in when the renderer has no camera, so that the conversion has one to read.
    const Camera rest;
    return MouseToWorld(glm::vec2(static_cast<float>(Engine::mouseState.x), static_cast<float>(Engine::mouseState.y)),
                        glm::vec2(static_cast<float>(w), static_cast<float>(h)), Renderer::camera ? *Renderer::camera : rest);
}

// The clamp has to come before the cast: a typed -1 cast directly would become 4294967295
// particles.
unsigned SpawnRateFromTyped(int typed) { return static_cast<unsigned>(std::max(typed, 0)); }
// Keeps the number within 0 to the current grid size: with a grid of 32, typing 50 gives 32 and
// typing -3 gives 0. The lower limit is applied while the value is still signed.
unsigned GridNumberFromTyped(int typed, unsigned gridSize) { return std::min(static_cast<unsigned>(std::max(typed, 0)), gridSize); }

} // namespace ParticleEditor

namespace {

using ParticleEditor::Editor;

// Widget words of these windows: floats show "%.3f" without step buttons, integers step by 1 and 100.
bool Float(const char* label, float& v) { return ImGui::InputFloat(label, &v, 0.0f, 0.0f, "%.3f"); }
// ImGui writes two floats starting at the address of x, which relies on glm keeping x and y next
// to each other. Colour does the same with four.
bool Float2(const char* label, glm::vec2& v) { return ImGui::InputFloat2(label, &v.x, "%.3f"); }
bool Int(const char* label, int& v) { return ImGui::InputInt(label, &v, 1, 100); }
bool Colour(const char* label, glm::vec4& v) { return ImGui::ColorEdit4(label, &v.x); }

// An integer field over an unsigned setting; what is typed is kept at `least` or more.
bool Unsigned(const char* label, std::uint32_t& field, unsigned least)
{
    // A setting above INT_MAX would turn negative as an int, so the displayed copy is capped. The
    // setting itself is written only after an edit, so merely showing a large value does not
    // change it.
    int typed = static_cast<int>(std::min<std::uint32_t>(field, INT_MAX));
    if (!Int(label, typed)) return false;
    // Both sides are compared as signed numbers, so a typed -5 becomes `least` instead of a huge
    // unsigned value.
    field = static_cast<std::uint32_t>(std::max(typed, static_cast<int>(least)));
    return true;
}

// "Mouse Sample" beside a point: while sampling, the point follows the mouse in the world; the
// right button ends it.
void MouseSample(bool& sampling, glm::vec2& point)
{
    ImGui::SameLine();
    if (ImGui::Button("Mouse Sample")) sampling = true;
    if (!sampling) return;
    // Checked before the point is written, so the right click leaves the point where the previous
    // frame put it. The flag belongs to the caller; sampling runs only while the section that
    // calls this is being drawn.
    if (Engine::keyStates[SDL_BUTTON_RIGHT].pressed) {
        sampling = false;
        return;
    }
    point = ParticleEditor::MouseWorldPosition();
}

// A module's section: a header and, while open, a child region of the given height holding the
// widgets and "Remove Module" (queued; the emitter removes it after its next update).
template <class Body> void Section(ParticleModule& module, const char* title, float height, Body&& body, bool removable = true)
{
    // A closed header returns before BeginChild, so there is no EndChild to match.
    if (!ImGui::CollapsingHeader(title)) return;
    // The child region also gives its widgets an id scope of their own. That is why many sections
    // can each have a "Strength" field or a "Remove Module" button, and why titles must differ
    // between the sections of one emitter.
    ImGui::BeginChild((std::string(title) + " Child").c_str(), ImVec2(560, height));
    body();
    // The order of the tests matters: the button is drawn only for a removable module, and the
    // owner is looked at only after a click. Queuing the kind leaves the lists that ModuleSections
    // is walking unchanged during the frame.
    if (removable && ImGui::Button("Remove Module") && module.owner) module.owner->pendingRemovals.push_back(module.Module);
    ImGui::EndChild();
}

// "Enable Randomize" and the value fields it switches between.
template <class Ranged, class Single> void Randomized(const char* checkbox, bool& isRange, Ranged&& ranged, Single&& single)
{
    // The checkbox changes the flag before it is tested, so the fields switch in the same frame.
    // Nothing clears the upper value when the range is turned off, so it shows again when the
    // range is turned back on.
    ImGui::Checkbox(checkbox, &isRange);
    if (isRange) ranged();
    else single();
}

// The points of a curve, one row each, then "Add Slider" with the new point's fields.
template <class T, class Edit> void SliderPoints(const char* header, Slider<T>& slider, const char* valueLabel, Edit&& edit)
{
    if (!ImGui::CollapsingHeader(header)) return;
    // Values and points sit in two parallel vectors; stopping at the shorter one keeps both
    // indices in range if their lengths ever differ.
    const std::size_t pairs = std::min(slider.values.size(), slider.Points.size());
    for (std::size_t i = 0; i < pairs; ++i) {
        // Each row uses the same labels, so the row number goes into the id to keep ImGui from
        // treating them as one widget.
        ImGui::PushID(static_cast<int>(i));
        edit(valueLabel, slider.values[i]);
        Float("Point", slider.Points[i]);
        ImGui::PopID();
    }
}

// Assembles a complete emitter before the pool sees it: construction, name, start modules, then
// the hand-over. The unique_ptr owns the emitter until the last line.
void SpawnCPUEmitter()
{
    Sprite sprite(System::ResourceManager::GetTexture("glow"), System::ResourceManager::GetMesh("regtangle"));
    const glm::vec2 origin(0.0f);
    auto emitter = std::make_unique<ParticleEmitterCPU>(&sprite, &origin, 80.0f, 1.0f);
    emitter->Name = "Unnamed";
    auto* velocity = new PMInitVelocity(emitter.get());
    // The two velocity members are the ends of a range, not a centre and a width: each component
    // runs from -25 to 25, which spreads the particles to all sides. The speed stays fixed at 250
    // because its range flag is off.
    velocity->velocity = glm::vec2(-25.0f, -25.0f);
    velocity->velocityRange = glm::vec2(25.0f, 25.0f);
    velocity->isRange = true;
    velocity->speed = 250.0f;
    velocity->speedRange = 0.0f;
    velocity->isSpeedRange = false;
    emitter->AddModule(velocity);
    auto* scale = new PMInitScale(emitter.get());
    scale->scale = glm::vec2(25.0f, 25.0f);
    scale->scaleRange = glm::vec2(0.0f);
    scale->isRange = false;
    emitter->AddModule(scale);
    emitter->AddModule(new PMInitColor(emitter.get()));
    // Ownership passes to the pool here and `emitter` is null afterwards, so further set-up has to
    // go above this line.
    ParticleSystem::Adopt(emitter.release()); // destroyed when the pool is full
}

// Draws the window for the emitter chosen with "Edit". The emitter is looked up from its handle
// every frame instead of being kept as a pointer, because it can disappear between two frames.
void EmitterWindow()
{
    auto& s = Editor();
    ParticleEmitter* emitter = ParticleSystem::Find(s.editedEmitter);
    if (!emitter) {
        // Retired by the pool or cleared at a state change since the window last looked.
        s.emitterWindowOpen = false;
        // Clearing the handle along with the flag means that nothing refers to the old emitter
        // until "Edit" is pressed again.
        s.editedEmitter = {};
        return;
    }
    // ImGui identifies a window by its title, so the id keeps two emitters of the same name apart.
    // Setting a new name also makes it a different window to ImGui from the next frame on.
    const std::string title = "Emitter '" + emitter->Name + " (" + std::to_string(emitter->id) + ")'";
    // Applied every frame, so the window returns to this size whatever the user drags it to.
    ImGui::SetNextWindowSize(ImVec2(560, 680));
    if (ImGui::Begin(title.c_str(), &s.emitterWindowOpen)) {
        if (emitter->dead) s.emitterWindowOpen = false; // drawn this frame, not after
        // Typing changes only the shared buffer; the emitter keeps its old name until "Set Name"
        // copies the buffer over.
        ImGui::InputText("Emitter Name", s.emitterNameBuffer.data(), s.emitterNameBuffer.size());
        if (ImGui::Button("Set Name")) emitter->Name = s.emitterNameBuffer.data();
        emitter->Editor();
    } else if (emitter->dead) {
        // Begin returns false for a collapsed window, so a dead emitter has to be handled on this
        // path too.
        s.emitterWindowOpen = false;
    }
    // ImGui requires End after every Begin, even when Begin returned false.
    ImGui::End();
}

// Under "Save All": how many were written and, in red, each archetype that was not.
void SaveAllReport(const ParticleSystem::SaveAllResult& result)
{
    // Each archetype counts either as saved or by name in the failed list: 7 saved and 2 names
    // read "Saved 7 of 9 archetypes."
    const std::size_t total = result.saved + result.notSaved.size();
    ImGui::Text("Saved %zu of %zu archetypes.", result.saved, total);
    for (const std::string& name : result.notSaved) {
        // Quoted, so that an empty name shows as one.
        const std::string line = "Not saved: \"" + name + "\"";
        ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1.0f, 0.0f, 0.0f, 1.0f));
        // The text goes out unformatted, so a percent sign in an archetype's name is shown as it
        // is and not read as a format.
        ImGui::TextUnformatted(line.data(), line.data() + line.size());
        ImGui::PopStyleColor();
    }
}

// Lists the archetypes with their buttons, then carries out whatever was pressed once the list is
// closed. The save-all and load controls sit below the scrolling region, so they stay in view.
void ArchetypeList()
{
    auto& s = Editor();
    if (!ImGui::CollapsingHeader("Archetype List")) return;
    ImGui::BeginChild("archetypeList", ImVec2(400, 250));
    // Buttons act after the loop: "Add" and the saves leave the map alone, but keep it simple to see.
    std::string add;
    // Empty means that no button was pressed in this frame. The names are copied, so they do not
    // depend on the map's entries once the loop is over.
    std::string save;
    int i = 0;
    for (const auto& [name, archetype] : ParticleSystem::Archetypes()) {
        ImGui::TextUnformatted(name.c_str());
        // The part from ## on is not displayed but counts towards the id, so each row's "Add" and
        // "Save" are separate buttons.
        if (ImGui::Button(("Add##" + std::to_string(i)).c_str())) add = name;
        ImGui::SameLine();
        if (ImGui::Button(("Save##" + std::to_string(i)).c_str())) save = name;
        ++i;
    }
    ImGui::EndChild();
    if (!add.empty()) {
        const glm::vec2 origin(0.0f);
        ParticleSystem::CreateEmitter(add, &origin);
    }
    if (!save.empty()) ParticleSystem::SaveArchetype(save);
    if (ImGui::Button("Save All")) {
        // The result is kept in the state because the button is true for one frame only; the
        // report below then stays up until the next "Save All" or a reset.
        s.lastSaveAll = ParticleSystem::SaveAllArchetypes();
        s.saveAllPressed = true;
    }
    if (s.saveAllPressed) SaveAllReport(s.lastSaveAll);
    ImGui::InputText("Loade File:", s.loadFileBuffer.data(), s.loadFileBuffer.size());
    if (ImGui::Button("Load File")) ParticleSystem::LoadEmitter(s.loadFileBuffer.data());
}

// Shows one row per pooled emitter and hosts the emitter window. The rows work on the pool's own
// list, so the buttons here only set flags, take handles or make copies and do not remove entries.
void EmitterList()
{
    auto& s = Editor();
    if (!ImGui::CollapsingHeader("Emitter List")) return;
    ImGui::BeginChild("Active Emitters", ImVec2(400, 250));
    const auto& emitters = ParticleSystem::ActiveEmitters();
    // "To Archetype" may replace an archetype, never an emitter of the pool: the rows stay valid.
    for (ParticleEmitter* emitter : emitters) {
        if (!emitter) continue;
        const std::string id = std::to_string(emitter->id);
        ImGui::TextUnformatted(emitter->Name.c_str());
        ImGui::SameLine(100);
        ImGui::Text("%4d", emitter->id);
        ImGui::SameLine(140);
        if (ImGui::Button(("Edit##" + id).c_str())) {
            // A handle is stored and not the pointer, so that EmitterWindow can find out that the
            // emitter has gone.
            s.editedEmitter = ParticleSystem::HandleOf(emitter);
            s.emitterWindowOpen = true;
        }
        ImGui::SameLine();
        if (ImGui::Button(("Delete##" + id).c_str())) {
            const int wanted = emitter->id;
            for (ParticleEmitter* e : emitters) {
                if (e && e->id == wanted) {
                    // Only flags the emitter. It stays in the list for the rest of this loop, so
                    // the later buttons of the row can still use it.
                    e->dead = true;
                    break;
                }
            }
        }
        ImGui::SameLine();
        if (ImGui::Button(("To Archetype##" + id).c_str())) {
            // A copy of an emitter flagged for retirement would start every later effect retired.
            ParticleEmitter* copy = emitter->Clone();
            copy->dead = false;
            // Filed under the emitter's current name; the copy is handed over and not used again
            // here.
            ParticleSystem::AddArchetype(copy, emitter->Name);
        }
    }
    ImGui::EndChild();
    // Reached only while the "Emitter List" header is open. Collapsing that header hides the
    // emitter window but leaves its flag set, so opening the header brings the window back.
    if (s.emitterWindowOpen) EmitterWindow();
}

// The label is also the button's id, so labels have to differ within a group.
struct ModuleButton {
    const char* label;
    unsigned kind;
};
// An initializer_list does not own its elements. Groups therefore belong in a braced static table
// like the one below; one filled from a temporary list would be left pointing at dead storage.
struct ModuleGroup {
    const char* header;
    std::initializer_list<ModuleButton> buttons;
};

// Offers the modules by group and adds the chosen one to the emitter with its default settings.
void AddModuleWindow(ParticleEmitter& emitter)
{
    auto& s = Editor();
    // Each kind that MakeDefaultModule can build has a button here. A new module needs a case
    // there as well as an entry here; with the entry alone the factory returns null and the button
    // adds nothing.
    static const ModuleGroup groups[] = {
        {"Spawn Modules List", {{"Shape Module", PM_Shape}, {"Init Life Time Module", PM_InitLifeTime}, {"Source Module", PM_SourceEmitter}}},
        {"Rotation Modules List",
         {{"Init Rotation Module", PM_InitRotation},
          {"Rotation Over Life Module", PM_RotationOverLife},
          {"Rotation Over Velocity Module", PM_RotationOverVelocity}}},
        {"Scale Modules List",
         {{"Init Scale Module", PM_InitScale}, {"Scale Over Life Module", PM_ScaleOverLife}, {"Scale Over Velocity Module", PM_ScaleOverVelocity}}},
        {"Color Modules List", {{"Init Color Module", PM_InitColor}, {"Color Over Life Module", PM_ColorOverLife}}},
        {"Velocity Modules List", {{"Init Velocity Module", PM_InitVelocity}, {"Velocity Over Life Module", PM_VelocityOverLife}}},
        {"Forces Modules List",
         {{"Acceleration Module", PM_Acceleration},
          {"Attractor Module", PM_Attractor},
          {"Orbit Module", PM_Orbit},
          {"Turbulence Module", PM_Turbulence},
          {"Vector Field Module", PM_VectorField}}},
        {"UV Modules List", {{"SubUV Module", PM_SubUV}, {"SubUV Animate Module", PM_SubUVAnimate}}},
    };
    const std::string title = "Module List -> " + emitter.Name + " (" + std::to_string(emitter.id) + ")'";
    ImGui::SetNextWindowSize(ImVec2(460, 580));
    if (ImGui::Begin(title.c_str(), &s.addModuleWindowOpen)) {
        for (const ModuleGroup& group : groups) {
            if (!ImGui::CollapsingHeader(group.header)) continue;
            ImGui::BeginChild((std::string(group.header) + " Child:").c_str(), ImVec2(540, 100));
            for (const ModuleButton& button : group.buttons) {
                if (!ImGui::Button(button.label)) continue;
                // The unique_ptr holds the module until the emitter accepts it, so a refused
                // module is deleted at the end of this block instead of leaking.
                std::unique_ptr<ParticleModule> module(MakeDefaultModule(button.kind, &emitter));
                if (module && emitter.AddModule(module.get())) module.release(); // else refused: the slot is taken
                // Closes the window after any press, whether or not the module was accepted. The
                // remaining buttons are still drawn this frame.
                s.addModuleWindowOpen = false;
            }
            ImGui::EndChild();
        }
    }
    ImGui::End();
}

// `kinds` holds module numbers, which index the emitter's Modules array.
void ModuleSections(ParticleEmitter& emitter, const char* heading, const std::vector<int>& kinds)
{
    ImGui::TextUnformatted(heading);
    for (const int kind : kinds) {
        // The sign is tested before the cast to an unsigned size, then the upper bound, then the
        // slot itself, which may be empty.
        if (kind >= 0 && static_cast<std::size_t>(kind) < emitter.Modules.size() && emitter.Modules[kind]) emitter.Modules[kind]->Editor();
    }
}

// The vector field's painting tools and its picture in the debug-shape list.
void PaintVectorField(PMVectorField& m)
{
    // The brush settings come from the shared state, while the cells and the flood shape belong to
    // this module's field. The outlines are pushed before the widgets run, so a setting changed in
    // this frame shows in the picture from the next one.
    auto& s = Editor();
    VectorField& field = m.field;
    const glm::vec2 emitterAt = m.owner && m.owner->emitterModule ? m.owner->emitterModule->position : glm::vec2(0.0f);
    const glm::vec2 centre = emitterAt + m.position;
    // At least 1, because the cell size is a division by this number and a grid may have no cells.
    const float grid = static_cast<float>(std::max<std::uint32_t>(field.GridSize, 1));
    const glm::vec2 cell = m.size / grid;
    const glm::vec2 topLeft(centre.x - 0.5f * m.size.x, centre.y + 0.5f * m.size.y);
    // origin[0] is the row, counted down from the top, and origin[1] the column, counted from the
    // left; the half moves to the cell's middle. With a 100 x 100 field of 10 cells a side centred
    // on (0, 0), row 2 and column 3 give x = -50 + 3.5 * 10 = -15 and y = 50 - 2.5 * 10 = 25.
    const glm::vec2 originCell(topLeft.x + (static_cast<float>(s.origin[1]) + 0.5f) * cell.x,
                               topLeft.y - (static_cast<float>(s.origin[0]) + 0.5f) * cell.y);
    // The brush and the marker are outlines: the designer watches the effect through them while painting.
    const glm::vec4 red(1.0f, 0.0f, 0.0f, 0.8f * s.patternInfluence);
    // The outline becomes fainter as the influence drops, and it covers the whole field when every
    // cell is to be changed.
    if (s.influenceAll) {
        Renderer::debugShapeList.push_back({centre, m.size, red, 0.0f, DEBUG_SHAPE_OUTLINE});
    } else {
        // The radius counts the origin cell itself: radius 1 spans one cell and radius 3 spans 2 *
        // 3 - 1 = 5. Radius 0 would give -1, so the outline is kept at one cell.
        const float cells = static_cast<float>(std::max(2 * s.patternRadius - 1, 1));
        Renderer::debugShapeList.push_back({originCell, cells * cell, red, 0.0f, DEBUG_SHAPE_OUTLINE});
    }
    field.DebugDraw(0.5f * m.size, centre);
    Renderer::debugShapeList.push_back({originCell, glm::vec2(10.0f), glm::vec4(1.0f), 0.0f, DEBUG_SHAPE_OUTLINE});

    ImGui::Text("Set Flood Fill Shape");
    if (ImGui::Button("Box")) field.floodShape = VectorField::Box;
    ImGui::SameLine();
    if (ImGui::Button("Circle")) field.floodShape = VectorField::Circle;
    ImGui::SameLine();
    if (ImGui::Button("Diamond")) field.floodShape = VectorField::Diamond;

    if (ImGui::CollapsingHeader("Add Pattern")) {
        // Its own id scope: "Influence" is also the module's field above.
        ImGui::PushID("Add Pattern");
        ImGui::InputInt2("Origin", s.origin);
        Float2("Modifier", s.modifier);
        Float("Influence", s.patternInfluence);
        if (Int("Radius", s.patternRadius)) s.patternRadius = std::max(s.patternRadius, 0);
        ImGui::Checkbox("Influence All", &s.influenceAll);
        // The function tables and the name tables below run in parallel, and the loops use fixed
        // counts of 5 and 3. A new pattern or operation has to go in the same place in both
        // tables, with the loop count and the clamp raised to match.
        static const VectorField::CellFunction patterns[] = {VectorField::Random, VectorField::Vortex, VectorField::Pull,
                                                             VectorField::Repel, VectorField::Wind};
        static const VectorField::CellFunction operations[] = {VectorField::Add, VectorField::Multiply, VectorField::Assign};
        const char* const patternNames[] = {"Random", "Vortex", "Pull", "Repel", "Wind"};
        const char* const operationNames[] = {"Add", "Multiply", "Assign"};
        const auto generate = [&](VectorField::CellFunction f) {
            // The clamp applies to the weight used for painting, not to the typed setting: an
            // influence of 1.5 stays in the field but paints as 1.
            const float w = std::clamp(s.patternInfluence, 0.0f, 1.0f);
            const glm::vec2 c(static_cast<float>(s.origin[0]), static_cast<float>(s.origin[1]));
            if (s.influenceAll) field.ApplyAll(f, s.modifier, c, w);
            else field.Apply(f, s.modifier, c, c, w, static_cast<unsigned>(std::max(s.patternRadius, 0)));
        };
        ImGui::Text("Pattern:");
        for (int i = 0; i < 5; ++i) {
            ImGui::SameLine();
            // Only remembers the choice; the cells change when "Generate Pattern" is pressed, so
            // one pattern can be applied repeatedly with different settings.
            if (ImGui::Button(patternNames[i])) s.pattern = i;
        }
        if (ImGui::Button("Generate Pattern")) generate(patterns[std::clamp(s.pattern, 0, 4)]);
        ImGui::Text("Operation:");
        for (int i = 0; i < 3; ++i) {
            ImGui::SameLine();
            if (ImGui::Button(operationNames[i])) s.operation = i;
        }
        if (ImGui::Button("Generate Operation")) generate(operations[std::clamp(s.operation, 0, 2)]);
        ImGui::PopID();
    }
    // Only the overlap of the new grid reaches the module's field, which keeps its size.
    if (Int("New Grid Number", s.newGridNumber)) s.newGridNumber = static_cast<int>(ParticleEditor::GridNumberFromTyped(s.newGridNumber, field.GridSize));
    // Limited again because the typed number is shared between emitters: 64 entered for a large
    // field may exceed the grid of the one edited now.
    if (ImGui::Button("New Vector Field")) field = VectorField(ParticleEditor::GridNumberFromTyped(s.newGridNumber, field.GridSize));
}

} // namespace

namespace ParticleSystem {

// Entry point of the particle windows, to be called once per ImGui frame. The emitter window and
// its module window open from inside the lists, so they are drawn only while this window is
// expanded.
void ShowWindow()
{
    ImGui::SetNextWindowSize(ImVec2(460, 500));
    if (ImGui::Begin("Particle System", nullptr, ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoSavedSettings)) {
        // The counts are cast because %u expects an unsigned int, which a size_t need not match in
        // a variable argument list.
        ImGui::Text("Active Objects: %4u | archetypeList: %4u | Free Slots: %4u", static_cast<unsigned>(ActiveEmitters().size()),
                    static_cast<unsigned>(Archetypes().size()), static_cast<unsigned>(FreeSlotCount()));
        ArchetypeList();
        EmitterList();
        if (ImGui::Button("Spawn CPU Emitter")) SpawnCPUEmitter();
    }
    ImGui::End();
}

} // namespace ParticleSystem

namespace System::Graphics {

// The part common to emitters: the "Add Module" button and window, then the sections of the
// required, spawner, updater and killer modules.
void ParticleEmitter::Editor()
{
    auto& s = ParticleEditor::Editor();
    if (ImGui::Button("Add Module")) s.addModuleWindowOpen = true;
    // Runs before the modules are counted and listed, so an added module cannot change the lists
    // while ModuleSections is walking them.
    if (s.addModuleWindowOpen) AddModuleWindow(*this);
    const std::size_t listed = spawnerModules.size() + updaterModules.size() + killerModules.size();
    // Allows 100 pixels for each listed module and 100 for the required one, so four modules give
    // a height of 500. An open section may need more, and the region then scrolls.
    ImGui::BeginChild("Emitter Modules:", ImVec2(500, 100.0f * static_cast<float>(listed + 1)));
    ImGui::TextUnformatted("Required Module:");
    if (emitterModule) emitterModule->Editor();
    ModuleSections(*this, "Spawner Modules:", spawnerModules);
    ModuleSections(*this, "Updater Modules:", updaterModules);
    ModuleSections(*this, "Killer Modules:", killerModules);
    ImGui::EndChild();
}

// Puts the particle counts first and leaves the module sections to the base class.
void ParticleEmitterCPU::Editor()
{
    ImGui::Text("Emitter Type: CPU Emitter");
    ImGui::Text("Max Particles: %d", static_cast<int>(maxParticles));
    ImGui::Text("Current Particles: %d", static_cast<int>(particleCount));
    ParticleEmitter::Editor();
}

void PMEmitter::Editor()
{
    // Passes false for `removable`, so the required module has no "Remove Module" button.
    Section(
        *this, "Emitter Module", 200,
        [this] {
            if (ImGui::CollapsingHeader("Edit Sprite Material")) sprite.Inspect();
            // ListBox works on an int, so the enum goes through a copy and is written back only
            // after a selection. The five labels, the count of 5 and the clamp to 4 have to change
            // together.
            int mode = blendMode;
            const char* labels[] = {BlendModeLabel(0), BlendModeLabel(1), BlendModeLabel(2), BlendModeLabel(3), BlendModeLabel(4)};
            if (ImGui::ListBox("Blend Mode:", &mode, labels, 5)) blendMode = static_cast<SpriteBlendMode>(std::clamp(mode, 0, 4));
            Float2("Position", position);
            MouseSample(ParticleEditor::Editor().sampleEmitter, position);
            // Capped for display as in Unsigned, so a rate too large for an int does not show as
            // negative.
            int rate = static_cast<int>(std::min<std::uint32_t>(spawnRate, INT_MAX));
            if (Int("Spawn Rate", rate)) spawnRate = ParticleEditor::SpawnRateFromTyped(rate);
            Float("Duration", duration);
            Float("SpawnDuration", spawnDuration);
            Int("Loops", Loops);
            ImGui::Checkbox("Burst", &burst);
            ImGui::Checkbox("Destroy Once Done", &destroyOnceDone);
        },
        false);
}

void PMShape::Editor()
{
    Section(*this, "Shape Module", 100, [this] {
        Float2("Size", size);
        ImGui::Text("Shape:");
        if (ImGui::Button("Box")) shape = Box;
        ImGui::SameLine();
        if (ImGui::Button("Circle")) shape = Circle;
        ImGui::SameLine();
        if (ImGui::Button("Ring")) shape = Ring;
        ImGui::SameLine();
        if (ImGui::Button("Triangle")) shape = Triangle;
    });
}

void PMAcceleration::Editor()
{
    Section(*this, "Acceleration Module", 50, [this] {
        Float2("Acceleration", acceleration);
        Float("Drag Force", drag);
    });
}

void PMAttractor::Editor()
{
    Section(*this, "Attractor Module", 100, [this] {
        Float2("Position", position);
        // Attractor, orbit, vector field and emitter each have their own sampling flag, so
        // starting one does not make the other points follow the mouse.
        MouseSample(ParticleEditor::Editor().sampleAttractor, position);
        Float("Radius", radius);
        Float("Strength", strength);
        ImGui::Checkbox("Repel", &repel);
    });
}

void PMOrbit::Editor()
{
    Section(*this, "Orbit Module", 100, [this] {
        Float2("Point", position);
        MouseSample(ParticleEditor::Editor().sampleOrbit, position);
        Float("Radius", radius);
        Float("Strength", strength);
        ImGui::Checkbox("Have Radius", &haveRadius);
        ImGui::Checkbox("Orbit Clock-Wise", &clockwise);
        ImGui::Text("Chain Mode:");
        if (ImGui::Button("Add")) chainMode = Add;
        ImGui::SameLine();
        if (ImGui::Button("Multiply")) chainMode = Multiply;
        ImGui::SameLine();
        if (ImGui::Button("Overwrite")) chainMode = Overwrite;
    });
}

void PMTurbulence::Editor()
{
    Section(*this, "Turbulence Module", 100, [this] {
        Float2("Turbulence", turbulence);
        Float("Strength", strength);
    });
}

void PMInitLifeTime::Editor()
{
    Section(*this, "Init Life Time Module", 100, [this] {
        // lifeRange is edited as the upper end, not as a width added to `life`: 1 and 3 stand for
        // lives from 1 to 3. The colour, rotation, scale and velocity sections pair their members
        // in the same way.
        Randomized(
            "Enable Randomize", isRange,
            [this] {
                Float("Life Min", life);
                Float("Life Max", lifeRange);
            },
            [this] { Float("Life", life); });
    });
}

void PMInitColor::Editor()
{
    Section(*this, "Init Color Module", 500, [this] {
        Randomized(
            "Enable Randomize", isRange,
            [this] {
                Colour("Min Color", color);
                Colour("Max Color", colorRange);
            },
            [this] { Colour("Color", color); });
    });
}

void PMColorOverLife::Editor()
{
    Section(*this, "Color Over Life Module", 100, [this] {
        auto& s = ParticleEditor::Editor();
        SliderPoints("Color Slider", colorSlider, "Color", [](const char* label, glm::vec4& v) { Colour(label, v); });
        // The fields for the new point are drawn below this button, so a press adds the values as
        // they stood after the previous frame. The other curve sections work alike.
        if (ImGui::Button("Add Slider")) colorSlider.AddPoint(s.newColor, s.newColorPoint);
        Colour("New Color", s.newColor);
        Float("New Point", s.newColorPoint);
    });
}

void PMInitRotation::Editor()
{
    // Rotation and rotation rate have separate flags, so either can be random while the other is
    // fixed.
    Section(*this, "Init Rotation Module", 100, [this] {
        Randomized(
            "Enable Randomize", isRotationRange,
            [this] {
                Float("Rotation Min", rotation);
                Float("Rotation Max", rotationRange);
            },
            [this] { Float("Rotation", rotation); });
        Randomized(
            "Enable Rotation Rate Randomize", isRotationRateRange,
            [this] {
                Float("Rate Min", rotationRate);
                Float("Rate Max", rotationRateRange);
            },
            [this] { Float("Rate", rotationRate); });
    });
}

void PMRotationOverVelocity::Editor()
{
    // There is nothing to set, but the section still shows that the module is present and gives it
    // a "Remove Module" button.
    Section(*this, "Rotation Over Velocity Module", 100, [] {});
}

void PMRotationOverLife::Editor()
{
    Section(*this, "Rotation Over Life Module", 100, [this] {
        auto& s = ParticleEditor::Editor();
        SliderPoints("Rotation Slider", multipliers, "Multiplier", [](const char* label, float& v) { Float(label, v); });
        if (ImGui::Button("Add Slider")) multipliers.AddPoint(s.newMultiplier, s.newRotationPoint);
        Float("New Multiplier", s.newMultiplier);
        Float("New Point", s.newRotationPoint);
    });
}

void PMInitScale::Editor()
{
    Section(*this, "Init Scale Module", 100, [this] {
        Randomized(
            "Enable Randomize", isRange,
            [this] {
                Float2("Scale Min", scale);
                Float2("Scale Max", scaleRange);
            },
            [this] { Float2("Scale", scale); });
    });
}

void PMScaleOverVelocity::Editor()
{
    Section(*this, "Scale Over Velocity Module", 100, [this] {
        Float2("Multiplier", multiplier);
        Float("Max Scale", maxScale);
        ImGui::Checkbox("Axis Dependent", &axisDependent);
    });
}

void PMScaleOverLife::Editor()
{
    Section(*this, "Scale Over Life Module", 100, [this] {
        auto& s = ParticleEditor::Editor();
        SliderPoints("Scale Slider", multipliers, "Scale", [](const char* label, glm::vec2& v) { Float2(label, v); });
        if (ImGui::Button("Add Slider")) multipliers.AddPoint(s.newScale, s.newScalePoint);
        Float2("New Scale", s.newScale);
        Float("New Point", s.newScalePoint);
    });
}

void PMInitVelocity::Editor()
{
    // Velocity and speed are randomised independently: the default emitter above has a velocity
    // range with a fixed speed.
    Section(*this, "Init Velocity Module", 100, [this] {
        Randomized(
            "Enable Velocity Randomize", isRange,
            [this] {
                Float2("Velocity Min", velocity);
                Float2("Velocity Max", velocityRange);
            },
            [this] { Float2("Velocity", velocity); });
        Randomized(
            "Enable Speed Randomize", isSpeedRange,
            [this] {
                Float("Speed Min", speed);
                Float("Speed Max", speedRange);
            },
            [this] { Float("Speed", speed); });
    });
}

void PMVelocityOverLife::Editor()
{
    Section(*this, "Velocity Over Life Module", 100, [this] {
        auto& s = ParticleEditor::Editor();
        SliderPoints("Velocity Slider", multipliers, "Multiplier", [](const char* label, glm::vec2& v) { Float2(label, v); });
        if (ImGui::Button("Add Slider")) multipliers.AddPoint(s.newVelocity, s.newVelocityPoint);
        Float2("New Velocity", s.newVelocity);
        Float("New Point", s.newVelocityPoint);
    });
}

void PMSubUV::Editor()
{
    Section(*this, "SubUV Module", 100, [this] {
        // The count typed gives way to the other one, so the fields show the sheet that is made.
        const bool rowsTyped = Unsigned("Rows", rows, 1);
        // Rows are limited against the current columns first, and the columns later against the
        // rows already limited, so the pair stays within what LimitSheetCount allows.
        if (rowsTyped) rows = LimitSheetCount(rows, columns);
        const bool columnsTyped = Unsigned("Columns", columns, 1);
        if (columnsTyped) columns = LimitSheetCount(columns, rows);
        bool changed = rowsTyped || columnsTyped;
        ImGui::Checkbox("Enable Index Randomize", &isRange);
        if (isRange) {
            // Uses |= and not a short-circuiting ||: the field has to be called every frame to be
            // drawn, even when an earlier one has already changed.
            changed |= Unsigned("Index Min", index, 0);
            changed |= Unsigned("Index Max", indexRange, 0);
        } else {
            changed |= Unsigned("Index", index, 0);
        }
        // The sheet lives on the emitter's sprite, not in this module, so an edit has to be passed
        // on. It is rebuilt only after a change, and the arguments are columns first, then rows.
        if (changed && owner && owner->emitterModule) owner->emitterModule->sprite.SetSpriteSheet(columns, rows);
    });
}

void PMSubUVAnimate::Editor()
{
    Section(*this, "SubUV Animate Module", 100, [this] {
        // The last argument is the smallest value accepted, so a negative frame number becomes 0.
        Unsigned("Start Frame", startFrame, 0);
        Unsigned("End Frame", endFrame, 0);
        Float("Speed", speed);
    });
}

void PMVectorField::Editor()
{
    Section(*this, "Vector Field Module", 400, [this] {
        Float2("Size", size);
        Float2("Offset", position);
        MouseSample(ParticleEditor::Editor().sampleVectorField, position);
        Float("Strength", strength);
        Float("Influence", influence);
        // The painting function also draws the field and the brush, so these outlines appear only
        // while this header is open.
        if (ImGui::CollapsingHeader("Edit Vector Field")) PaintVectorField(*this);
    });
}

void PMSourceEmitter::Editor()
{
    Section(*this, "Source Emitter Module", 100, [this] {
        auto& s = ParticleEditor::Editor();
        // The typed id waits in the shared state; the module's source changes only when the button
        // below is pressed.
        Int("Source Emitter ID", s.sourceEmitterId);
        if (ImGui::Button("Set Source Emitter")) {
            for (ParticleEmitter* e : ParticleSystem::ActiveEmitters()) {
                if (!e || e->id != s.sourceEmitterId) continue;
                // Only a CPU emitter is accepted as a source. For another type or an unknown id
                // the previous target stays. A handle is stored, so the source may be retired
                // without leaving a dangling pointer here.
                if (dynamic_cast<ParticleEmitterCPU*>(e)) target = ParticleSystem::HandleOf(e);
                break;
            }
        }
        ImGui::Checkbox("Inherite Source's Velocity", &inheritVelocity);
        ImGui::Checkbox("Inherite Source's Rotation", &inheritRotation);
        ImGui::Checkbox("Inherite Source's Color", &inheritColor);
    });
}

} // namespace System::Graphics
