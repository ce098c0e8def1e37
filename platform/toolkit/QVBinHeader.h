#pragma once
// The toolkit library's signature that opens the header of a binary stream.

namespace QVBaseInternal {

// Eight characters on the wire; the trailing NUL is not written.
inline constexpr char BIN_HEADER_SIGNATURE[9] = "QVBSTRM1";
inline constexpr unsigned BIN_HEADER_SIGNATURE_SIZE = 8;

}
