#pragma once

#include "base_state.h"

#include <functional>
#include <map>
#include <memory>
#include <stdexcept>

namespace tavlin {

// Raised when a closed state holder is asked to publish.
class StateError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

// Cancels its listener when destroyed; safe to outlive the state holder.
class Subscription {
public:
    Subscription() = default;
    explicit Subscription(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
    Subscription(Subscription&& other) noexcept : cancel_(std::exchange(other.cancel_, {})) {}
    Subscription& operator=(Subscription&& other) noexcept
    {
        if (this != &other) {
            cancel();
            cancel_ = std::exchange(other.cancel_, {});
        }
        return *this;
    }
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    ~Subscription() { cancel(); }

    void cancel()
    {
        if (auto c = std::exchange(cancel_, {}))
            c();
    }

private:
    std::function<void()> cancel_;
};

// Keeps the current snapshot and publishes each new one to its listeners. A snapshot equal to
// the current one is never published.
template <StateSnapshot S>
class StateHolder {
public:
    using Listener = std::function<void(const S&)>;

    explicit StateHolder(S initial) : state_(std::move(initial)) {}
    virtual ~StateHolder() { listeners_->clear(); }
    StateHolder(const StateHolder&) = delete;
    StateHolder& operator=(const StateHolder&) = delete;

    const S& state() const { return state_; }
    bool isClosed() const { return closed_; }

    // Listeners run in the order they subscribed, synchronously inside emit().
    [[nodiscard]] Subscription listen(Listener listener)
    {
        const auto id = nextListenerId_++;
        listeners_->emplace(id, std::move(listener));
        return Subscription([weak = std::weak_ptr<Listeners>(listeners_), id] {
            if (auto table = weak.lock())
                table->erase(id);
        });
    }

    void emit(S next)
    {
        if (closed_)
            throw StateError("Cannot emit new states after calling close");
        if (next == state_)
            return;
        state_ = std::move(next);
        // A listener may subscribe or cancel while we notify: iterate over a copy.
        const auto current = *listeners_;
        const S published = state_;
        for (const auto& [id, listener] : current) {
            if (listeners_->contains(id))
                listener(published);
        }
    }

    virtual void close()
    {
        closed_ = true;
        listeners_->clear();
    }

private:
    using Listeners = std::map<int, Listener>;
    S state_;
    bool closed_ = false;
    int nextListenerId_ = 0;
    std::shared_ptr<Listeners> listeners_ = std::make_shared<Listeners>();
};

} // namespace tavlin
