#pragma once
// The task type without Asio's coroutine machinery: enough to declare functions and virtual
// members that return a task. Awaiting, spawning or defining a task needs runtime.h.
#ifdef BOOST_ASIO_USE_TS_EXECUTOR_AS_DEFAULT
#error "net::Task assumes Asio's default executor class"
#endif

namespace boost::asio {
class any_io_executor;
template <typename T, typename Executor>
class awaitable;
}  // namespace boost::asio

namespace korvane::net {

template <class T>
using Task = boost::asio::awaitable<T, boost::asio::any_io_executor>;

class Runtime;

}  // namespace korvane::net
