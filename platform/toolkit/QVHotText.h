#pragma once
// Stand-in for the toolkit's huge-page text initialiser. It runs from a
// program's pre-initialisation array, before any static initialiser, so it
// touches nothing that needs one (no log). It checks the program's record
// and remaps nothing.
#include <cstdint>

struct hugepage_text_configuration {
    const std::uint32_t _VERSION_NUMBER;
    const std::uint8_t* const _begin;
    const std::uint8_t* const _end;
};

// The record's version and the size of a huge page, on whose boundaries
// both marks lie.
constexpr std::uint32_t HUGEPAGE_TEXT_CONFIGURATION_VERSION = 20130304;
constexpr std::uintptr_t HUGEPAGE_TEXT_PAGE_SIZE = 2u * 1024u * 1024u;

// 0 for a sound record (the text would be mapped); -1 for a null record, -2
// for another version, -3 for marks off the huge-page boundaries or out of
// order.
int initialize_hot_text(int argc, char** argv, char** envp, const hugepage_text_configuration* configuration);
