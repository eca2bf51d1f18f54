#include "gridlark/blocking.hpp"

namespace gridlark {

boost::asio::thread_pool& blocking_pool() {
    // Sized for waiting, not for computing: most of its work sleeps on disks and children.
    // Never destroyed: joining its threads at exit could hang on a child that is still running,
    // and nothing in flight needs to finish when the process ends.
    static auto* pool = new boost::asio::thread_pool{8};
    return *pool;
}

}  // namespace gridlark
