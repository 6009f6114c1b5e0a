/*
 * Loads a set of item keys from a text file, one per line, and answers whether a key is in it.
 */
#include "KnownItems.h"

#include <fstream>
#include <stdexcept>

namespace zorvi::server {

KnownItems KnownItems::load(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + file.string());
    KnownItems items;
    for (std::string line; std::getline(in, line);) {
        // Binary mode can leave the \r of a CRLF line ending, and a key stored with it would never
        // match.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty())
            items.keys_.insert(std::move(line));
    }
    if (items.keys_.empty())
        throw std::runtime_error(file.string() + " holds no item keys");
    return items;
}

bool KnownItems::contains(std::string_view key) const
{
    return keys_.find(key) != keys_.end();
}

}  // namespace zorvi::server
