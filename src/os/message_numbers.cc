#include "os/message_numbers.h"

namespace hlx::os {

const std::vector<MessageNumberUse>& messageNumbersInUse() {
    // One row per number the code takes: { library, number, inserts, the code that takes it }.
    // Keep the rows of a library together and in ascending order.
    static const std::vector<MessageNumberUse> rows = {
    };
    return rows;
}

}  // namespace hlx::os
