#pragma once

/** Who makes the tuner and where to reach them (shown on the Help tab). */
namespace corvane::maker
{
constexpr const char* authorName = "The Corvane developers";
constexpr const char* homePage = "https://corvane.example.org/";
constexpr const char* mailAddress = "tuner@corvane.example.org";
} // namespace corvane::maker
