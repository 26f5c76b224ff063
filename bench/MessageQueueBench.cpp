#include "System/MessageQueue.h"

#include <benchmark/benchmark.h>

// One frame's worth of input traffic: `range(0)` game-action messages, each heard by four
// brawlers and the tutorial sequencer.
static void BM_DispatchFrame(benchmark::State& state)
{
    MessageQueue* q = MessageQueue::GetInstance();
    q->ResetForTests();
    int handled = 0;
    for (const char* name : {"Brawler1", "Brawler2", "Brawler3", "Brawler4", "TutorialSequencer"})
        q->Register(MESSAGE_ACTION_MOVE, name, [&handled](std::shared_ptr<System::Message>) { ++handled; });
    const auto message = std::make_shared<System::MessageType_GameActionMessage>(0, 0.5f);
    for (auto _ : state) {
        for (int i = 0; i < state.range(0); ++i) q->Send(MESSAGE_ACTION_MOVE, message);
        q->Dispatch();
    }
    benchmark::DoNotOptimize(handled);
    state.SetItemsProcessed(state.iterations() * state.range(0));
    q->ResetForTests();
}
BENCHMARK(BM_DispatchFrame)->Arg(16)->Arg(256);
