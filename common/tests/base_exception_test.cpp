/*
 * Tests the text forms of the base error types and helpers. BaseException prefixes a heading line,
 * and ApplicationException gives its message alone, even through a base reference.
 * currentErrorText turns any thrown value into text, StateStatus prints as type dot name, and
 * IdentityToken equality follows identity.
 */
#include "common/src/base/base_exception.h"
#include "common/src/base/error_text.h"
#include "common/src/base/identity_token.h"
#include "common/src/base/state_status.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

namespace tavlin {
namespace {

TEST(BaseExceptionTest, TextForms)
{
    EXPECT_EQ(BaseException("x").toString(), QStringLiteral("App Exception\nx"));
    EXPECT_EQ(ApplicationException("x").toString(), QStringLiteral("x"));
    // Through a reference to the base, the derived form still wins.
    const ApplicationException app("boom");
    const BaseException& asBase = app;
    EXPECT_EQ(asBase.toString(), QStringLiteral("boom"));
    EXPECT_STREQ(asBase.what(), "boom");
    EXPECT_STREQ(BaseException("y").what(), "App Exception\ny");
    // An empty message still keeps the heading and its line feed.
    EXPECT_EQ(BaseException("").toString(), QStringLiteral("App Exception\n"));
}

TEST(ErrorTextTest, EveryKindOfThrownValueHasItsTextForm)
{
    struct Case {
        const char* name;
        std::function<void()> raise;
        QString expected;
    };
    const Case cases[] = {
        {"BaseException", [] { throw BaseException("m"); }, "App Exception\nm"},
        {"ApplicationException", [] { throw ApplicationException("m"); }, "m"},
        {"std::exception", [] { throw std::runtime_error("disk full"); }, "disk full"},
        {"QString", [] { throw QStringLiteral("boom"); }, "boom"},
        {"std::string", [] { throw std::string("boom"); }, "boom"},
        {"C string", [] { throw "boom"; }, "boom"},
        {"non-ASCII", [] { throw QStringLiteral("Fehler: Größe"); }, QStringLiteral("Fehler: Größe")},
        {"anything else", [] { throw 42; }, "Unknown error"},
    };
    // Each case is caught with catch (...), so currentErrorText reads the exception that is
    // current at that point. A case that does not throw fails under its name, and an int falls
    // back to the fixed unknown-error text.
    for (const Case& c : cases) {
        try {
            c.raise();
            FAIL() << c.name << " did not throw";
        } catch (...) {
            EXPECT_EQ(currentErrorText(), c.expected) << c.name;
        }
    }
}

TEST(StateStatusTest, TextFormIsTypeDotName)
{
    const std::pair<StateStatus, const char*> cases[] = {
        {StateStatus::initial, "StateStatus.initial"}, {StateStatus::loading, "StateStatus.loading"},
        {StateStatus::loaded, "StateStatus.loaded"},   {StateStatus::refresh, "StateStatus.refresh"},
        {StateStatus::error, "StateStatus.error"},
    };
    for (const auto& [status, text] : cases)
        EXPECT_EQ(toString(status), QString::fromLatin1(text));
}

TEST(IdentityTokenTest, EqualsOnlyItselfAndItsCopies)
{
    // Two default-constructed tokens differ; only a copy compares equal to its source.
    const IdentityToken a;
    const IdentityToken b;
    const IdentityToken copyOfA = a;
    EXPECT_EQ(a, a);
    EXPECT_EQ(a, copyOfA);
    EXPECT_NE(a, b);
}

} // namespace
} // namespace tavlin
