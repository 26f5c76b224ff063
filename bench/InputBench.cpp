// The input manager's share of a frame with four players: every slot's bindings evaluated and the
// resulting game-action messages dispatched.
#include "System/InputManager.h"
#include "System/MessageQueue.h"

#include <benchmark/benchmark.h>

static void BM_InputUpdateFourPads(benchmark::State& state)
{
    auto* input = System::InputManager::GetInstance();
    auto* queue = MessageQueue::GetInstance();
    input->ResetForTests();
    for (int slot = 0; slot < System::InputManager::kSlotCount; ++slot) input->controllerIds[static_cast<std::size_t>(slot)] = 100 + slot;
    int frame = 0;
    for (auto _ : state) {
        // Sticks wander and a trigger is pulled every other frame, so edges fire as in play.
        for (auto& f : input->currentInput) {
            f.leftStickX = (frame % 7) / 7.0f;
            f.rightTrigger = frame % 2 ? 1.0f : 0.0f;
        }
        input->Update();
        queue->Dispatch();
        ++frame;
    }
    input->ResetForTests();
}
BENCHMARK(BM_InputUpdateFourPads);
