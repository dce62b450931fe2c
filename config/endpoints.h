// The real API hosts of the three cloud services: how an endpoint address is recognised, and the
// base addresses used for the presets and for listing a service's models.
#pragma once

#include <QLatin1StringView>

inline constexpr QLatin1StringView OpenAIDomain{"openai.com"};
inline constexpr QLatin1StringView AnthropicDomain{"anthropic.com"};
inline constexpr QLatin1StringView GoogleApiDomain{"googleapis.com"};

inline constexpr QLatin1StringView OpenAIBaseUrl{"https://api.openai.com"};
inline constexpr QLatin1StringView AnthropicBaseUrl{"https://api.anthropic.com"};
inline constexpr QLatin1StringView GeminiBaseUrl{"https://generativelanguage.googleapis.com"};
