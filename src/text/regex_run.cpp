#include "text/regex_run.h"

#include "text/pcre2_handles.h"

namespace djfetch {

namespace {

constexpr std::size_t kJitStackStart = 32 * 1024;

std::size_t Utf8CharLength(unsigned char lead) {
    if (lead < 0xC0) {
        return 1;
    }
    return lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
}

pcre2::Code Compile(std::string_view pattern, const RegexOptions& options) {
    pcre2::CompileContext context(pcre2_compile_context_create(nullptr));
    if (!context) {
        return nullptr;
    }
    // Only a line feed ends a line, so `.` matches everything else (a carriage return too).
    pcre2_set_newline(context.get(), PCRE2_NEWLINE_LF);
    // \C could split a character and is not part of the accepted syntax; \uXXXX and \xHH are.
    uint32_t flags =
        PCRE2_UTF | PCRE2_ALT_BSUX | PCRE2_MATCH_UNSET_BACKREF | PCRE2_NEVER_BACKSLASH_C;
    if (!options.caseSensitive) {
        flags |= PCRE2_CASELESS;
    }
    // Without multiline, `$` is the very end only, not also before a final line feed.
    flags |= options.multiline ? PCRE2_MULTILINE : PCRE2_DOLLAR_ENDONLY;
    int errorCode = 0;
    PCRE2_SIZE errorOffset = 0;
    return pcre2::Code(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                     flags, &errorCode, &errorOffset, context.get()));
}

}  // namespace

std::optional<RegexRun> RunRegex(std::string_view patternUtf8, std::string_view subjectUtf8,
                                 const RegexOptions& options) {
    const pcre2::Code code = Compile(patternUtf8, options);
    if (!code) {
        return std::nullopt;
    }
    pcre2_jit_compile(code.get(), PCRE2_JIT_COMPLETE);  // the interpreter stands in on failure

    pcre2::MatchContext context(pcre2_match_context_create(nullptr));
    pcre2::JitStack jitStack(pcre2_jit_stack_create(kJitStackStart, kRegexJitStackMax, nullptr));
    pcre2::MatchData data(pcre2_match_data_create_from_pattern(code.get(), nullptr));
    if (!context || !jitStack || !data) {
        return std::nullopt;
    }
    pcre2_set_match_limit(context.get(), kRegexMatchLimit);
    pcre2_set_depth_limit(context.get(), kRegexDepthLimit);
    pcre2_set_heap_limit(context.get(), kRegexHeapLimitKib);
    pcre2_jit_stack_assign(context.get(), nullptr, jitStack.get());

    uint32_t groupCount = 0;
    pcre2_pattern_info(code.get(), PCRE2_INFO_CAPTURECOUNT, &groupCount);
    RegexRun run;
    run.groupCount = static_cast<int>(groupCount);

    const auto* subject = reinterpret_cast<PCRE2_SPTR>(subjectUtf8.data());
    const PCRE2_SIZE length = subjectUtf8.size();
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data.get());
    const std::size_t slots = run.SlotsPerMatch();
    // The subject's UTF-8 is checked on the first search only; each later search would
    // otherwise check the whole rest of the page again.
    uint32_t matchFlags = 0;
    PCRE2_SIZE start = 0;
    for (;;) {
        const int rc =
            pcre2_match(code.get(), subject, length, start, matchFlags, data.get(), context.get());
        matchFlags = PCRE2_NO_UTF_CHECK;
        if (rc == PCRE2_ERROR_NOMATCH) {
            break;
        }
        if (rc < 0) {
            return std::nullopt;  // a limit was hit, or the subject is not UTF-8
        }
        run.offsets.insert(run.offsets.end(), ovector, ovector + slots);
        const PCRE2_SIZE matchStart = ovector[0];
        const PCRE2_SIZE matchEnd = ovector[1];
        if (!options.global) {
            break;
        }
        if (matchEnd > matchStart) {
            start = matchEnd;
        } else if (matchEnd < length) {
            start = matchEnd + Utf8CharLength(subject[matchEnd]);
        } else {
            break;
        }
    }
    // Groups that took no part carry PCRE2_UNSET, which equals kUnset.
    static_assert(PCRE2_UNSET == RegexRun::kUnset);
    return run;
}

}  // namespace djfetch
