/*
 * Gives each PCRE2 object a unique_ptr type whose deleter calls the matching pcre2 free function,
 * so a compiled pattern, its contexts, match data and JIT stack are released when their handle
 * goes out of scope. The code unit width is set to 8 before pcre2.h is included, as that header
 * requires, unless the build already defined it.
 */
#pragma once
// Owning handles for the PCRE2 (8-bit) objects a regular-expression run needs.

#ifndef PCRE2_CODE_UNIT_WIDTH
#define PCRE2_CODE_UNIT_WIDTH 8
#endif
#include <pcre2.h>

#include <memory>

namespace djfetch::pcre2 {

struct CodeDeleter {
    void operator()(pcre2_code* p) const { pcre2_code_free(p); }
};
struct CompileContextDeleter {
    void operator()(pcre2_compile_context* p) const { pcre2_compile_context_free(p); }
};
struct MatchContextDeleter {
    void operator()(pcre2_match_context* p) const { pcre2_match_context_free(p); }
};
struct MatchDataDeleter {
    void operator()(pcre2_match_data* p) const { pcre2_match_data_free(p); }
};
struct JitStackDeleter {
    void operator()(pcre2_jit_stack* p) const { pcre2_jit_stack_free(p); }
};

using Code = std::unique_ptr<pcre2_code, CodeDeleter>;
using CompileContext = std::unique_ptr<pcre2_compile_context, CompileContextDeleter>;
using MatchContext = std::unique_ptr<pcre2_match_context, MatchContextDeleter>;
using MatchData = std::unique_ptr<pcre2_match_data, MatchDataDeleter>;
using JitStack = std::unique_ptr<pcre2_jit_stack, JitStackDeleter>;

}  // namespace djfetch::pcre2
