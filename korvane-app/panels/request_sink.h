#pragma once
// The one sink every window writes its requests to while it is drawn. Each request is a plain
// struct; a queue per request type keeps them in the order they were raised. Fixed apply steps
// after drawing take each type's queue and carry the requests out, so no window changes shared
// state mid-frame. A type nobody takes is reported by `untaken` (the frame logs it once).
#include <cstddef>
#include <memory>
#include <string_view>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>
#include <utility>
#include <vector>

namespace korvane::panels {

class RequestSink {
 public:
  template <class R>
  void push(R request) {
    queue<R>().push_back(std::move(request));
  }
  // Everything of type R raised since the last take, oldest first.
  template <class R>
  std::vector<R> take() {
    auto it = queues_.find(std::type_index(typeid(R)));
    if (it == queues_.end()) return {};
    return std::exchange(static_cast<Queue<R>&>(*it->second).items, {});
  }
  template <class R>
  const std::vector<R>& peek() {
    return queue<R>();
  }
  template <class R>
  std::size_t count() const {
    auto it = queues_.find(std::type_index(typeid(R)));
    return it == queues_.end() ? 0 : it->second->size();
  }
  // Names of the request types still waiting (a type without an apply step), and drops them.
  std::vector<std::string_view> untaken() {
    std::vector<std::string_view> out;
    for (auto& [type, q] : queues_)
      if (q->size() > 0) {
        out.push_back(type.name());
        q->clear();
      }
    return out;
  }

 private:
  struct QueueBase {
    virtual ~QueueBase() = default;
    virtual std::size_t size() const = 0;
    virtual void clear() = 0;
  };
  template <class R>
  struct Queue final : QueueBase {
    std::vector<R> items;
    std::size_t size() const override { return items.size(); }
    void clear() override { items.clear(); }
  };
  template <class R>
  std::vector<R>& queue() {
    auto& slot = queues_[std::type_index(typeid(R))];
    if (!slot) slot = std::make_unique<Queue<R>>();
    return static_cast<Queue<R>&>(*slot).items;
  }
  std::unordered_map<std::type_index, std::unique_ptr<QueueBase>> queues_;
};

}  // namespace korvane::panels
