// TEvent: the storage of an event (a handler that may be unassigned) in one pointer.
#pragma once

#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace vcl {

template <class Signature>
class TEvent;

// A handler of the given signature, or none (unassigned). An unassigned event is a null
// pointer: most objects leave most of their events unassigned, and a std::function of its own
// would cost four pointers each. An assigned one holds its std::function on the heap.
// Copies copy the handler; calling an unassigned event raises std::bad_function_call.
template <class R, class... A>
class TEvent<R(A...)> {
 public:
  using Function = std::function<R(A...)>;  // what a handler is stored and handed out as

  TEvent() noexcept = default;  // unassigned
  // Unassigned, as std::function from nullptr.
  TEvent(std::nullptr_t) noexcept {}  // NOLINT(google-explicit-constructor)
  // Any callable std::function accepts but another event (copied as such); an empty one (a
  // null function pointer, an empty std::function) leaves the event unassigned.
  template <class F>
  requires(!std::is_same_v<std::remove_cvref_t<F>, std::nullptr_t> &&
           !std::is_base_of_v<TEvent, std::remove_cvref_t<F>> &&
           std::is_constructible_v<Function, F>)
      // NOLINTNEXTLINE(google-explicit-constructor,bugprone-forwarding-reference-overload)
      TEvent(F&& f) {  // events are excluded above: copies and moves stay with their constructors
    Function fn(std::forward<F>(f));
    if (fn) fn_ = std::make_unique<Function>(std::move(fn));
  }
  // Copies copy the handler; a moved-from event is unassigned.
  //@{
  TEvent(const TEvent& other) : fn_(other.fn_ ? std::make_unique<Function>(*other.fn_) : nullptr) {}
  TEvent(TEvent&&) noexcept = default;
  TEvent& operator=(const TEvent& other) {
    if (this != &other) fn_ = other.fn_ ? std::make_unique<Function>(*other.fn_) : nullptr;
    return *this;
  }
  TEvent& operator=(TEvent&&) noexcept = default;
  //@}
  ~TEvent() = default;

  explicit operator bool() const noexcept { return fn_ != nullptr; }  // assigned
  // Calls the handler; std::bad_function_call when unassigned.
  R operator()(A... args) const {
    if (!fn_) throw std::bad_function_call();
    return (*fn_)(std::forward<A>(args)...);
  }
  // The handler as a std::function (empty when unassigned).
  Function ToFunction() const { return fn_ ? *fn_ : Function(); }

  friend bool operator==(const TEvent& e, std::nullptr_t) noexcept { return !e; }  // unassigned

 private:
  std::unique_ptr<Function> fn_;
};

}  // namespace vcl
