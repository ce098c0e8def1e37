#include <toolkit/QVHotText.h>

int initialize_hot_text(int, char**, char**, const hugepage_text_configuration* configuration)
{
    if (configuration == nullptr) return -1;
    if (configuration->_VERSION_NUMBER != HUGEPAGE_TEXT_CONFIGURATION_VERSION) return -2;
    const auto begin = reinterpret_cast<std::uintptr_t>(configuration->_begin);
    const auto end = reinterpret_cast<std::uintptr_t>(configuration->_end);
    if (begin % HUGEPAGE_TEXT_PAGE_SIZE != 0 || end % HUGEPAGE_TEXT_PAGE_SIZE != 0 || end <= begin) return -3;
    return 0;
}
