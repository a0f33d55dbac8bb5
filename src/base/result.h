#pragma once

#include <expected>
#include <string>
#include <utility>

namespace vk {

/// Every fallible operation answers a value or the one failure text the caller will see.
template <class T>
using Result = std::expected<T, std::string>;

/// The failure side of a Result, for `return fail("...")`.
inline std::unexpected<std::string> fail(std::string text) {
  return std::unexpected<std::string>(std::move(text));
}

}  // namespace vk

/// Evaluates an expression that yields a Result and returns its failure from the enclosing
/// function; otherwise the expression's value (GNU statement expression, as GCC and Clang allow).
#define VK_TRY(expr)                                        \
  __extension__({                                           \
    auto vk_try_result_ = (expr);                           \
    if (!vk_try_result_) {                                  \
      return ::vk::fail(std::move(vk_try_result_).error()); \
    }                                                       \
    std::move(vk_try_result_).value();                      \
  })

/// VK_TRY for Result<void>.
#define VK_TRY_VOID(expr)                                   \
  do {                                                      \
    auto vk_try_result_ = (expr);                           \
    if (!vk_try_result_) {                                  \
      return ::vk::fail(std::move(vk_try_result_).error()); \
    }                                                       \
  } while (false)
