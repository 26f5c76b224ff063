#pragma once
#include <any>

// One small state-machine framework for the game's screens and each brawler's behaviour.
// Changes are deferred: a caller writes `next`, and the change happens at the next Update, before
// the new state's first update. The machine never creates or deletes its states.
namespace Types {

// What a leaving state hands to the entering one. Typed, so a state entered with no data or with
// data of another kind sees an empty or mismatching value instead of reading garbage: receivers use
// std::any_cast on a pointer and fall back when it yields null.
using StateData = std::any;

class FiniteStateMachine;

class GenericState {
public:
    virtual ~GenericState() = default;
    virtual void OnEnter(StateData data) = 0;
    virtual StateData OnExit() = 0;
    virtual void PreUpdate(FiniteStateMachine* machine) = 0;
    virtual void Update(FiniteStateMachine* machine) = 0;
};

template <typename StateT>
class SimpleStateMachine {
public:
    using TransitionFn = void (*)(SimpleStateMachine*);

    virtual ~SimpleStateMachine() = default;

    // The change step alone.
    virtual void Update() { ChangeStep(); }
    virtual void SetTransition(TransitionFn fn) { transition = fn; }

    // Asks for a change at the next update.
    void Request(StateT state)
    {
        next = state;
        if (!inTransition) forceReenter = false;
    }

    bool changed = false;
    bool forceReenter = false;
    bool inTransition = false;
    StateT previous{};
    StateT current{};
    StateT next{};
    TransitionFn transition = nullptr;

protected:
    void ChangeStep()
    {
        if (current == next && !forceReenter) return;
        const StateT previousBefore = previous;
        if (transition) {
            inTransition = true;
            transition(this);
            inTransition = false;
        }
        changed = (next != previousBefore);
        if (!forceReenter) previous = current;
        current = next; // read after the transition, which may redirect it
        forceReenter = false;
    }
};

class FiniteStateMachine : public SimpleStateMachine<GenericState*> {
public:
    using ChangeFn = void (*)(FiniteStateMachine*);
    using ExitOverrideFn = StateData (*)(GenericState*);
    using EnterOverrideFn = void (*)(GenericState*, StateData);

    explicit FiniteStateMachine(GenericState* initial = nullptr);
    ~FiniteStateMachine() override;

    // The change step, then the current state's PreUpdate and Update.
    void Update() override;
    virtual void SetOnChange(ChangeFn fn) { onChange = fn; }

    static void DefaultTransition(SimpleStateMachine<GenericState*>* machine);

    ChangeFn onChange = nullptr;
    ExitOverrideFn exitOverride = nullptr;
    EnterOverrideFn enterOverride = nullptr;
};

} // namespace Types
