/*
 * Carries out deferred state changes, handing the leaving state's data to the entering one, and
 * then updates the current state.
 */
#include "Types/StateMachine.h"

namespace Types {

FiniteStateMachine::FiniteStateMachine(GenericState* initial)
{
    // With current equal to next, the first Update does not enter the initial state again.
    previous = current = next = initial;
    transition = &FiniteStateMachine::DefaultTransition;
    if (initial) initial->OnEnter(StateData{});
}

FiniteStateMachine::~FiniteStateMachine()
{
    if (current) (void)current->OnExit();
}

void FiniteStateMachine::Update()
{
    ChangeStep();
    if (current) {
        current->PreUpdate(this);
        current->Update(this);
    }
}

void FiniteStateMachine::DefaultTransition(SimpleStateMachine<GenericState*>* m)
{
    auto* fsm = dynamic_cast<FiniteStateMachine*>(m);
    if (!fsm) return;
    StateData data;
    if (fsm->current) data = fsm->exitOverride ? fsm->exitOverride(fsm->current) : fsm->current->OnExit();
    // ChangeStep assigns current afterwards, so onChange still sees the old state and may redirect
    // next.
    if (fsm->onChange) fsm->onChange(fsm);
    if (fsm->next) {
        if (fsm->enterOverride)
            fsm->enterOverride(fsm->next, std::move(data));
        else
            fsm->next->OnEnter(std::move(data));
    }
}

} // namespace Types
