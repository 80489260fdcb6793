// The exceptions of the message store: table operations, table files and filter texts.
#pragma once

#include "common/Exception.h"

namespace korvane::store {

// A table operation, a table file or a filter text failed. The message is shown to the user as it
// stands.
class StoreError : public korvane::Exception {
public:
    using korvane::Exception::Exception;
};

// A filter text that does not parse, or names a field the table does not have.
class FilterError : public StoreError {
public:
    using StoreError::StoreError;
};

}  // namespace korvane::store
