// Memory that ends exactly where an inaccessible page begins, so that a
// single byte read or written past it stops the process.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <stdexcept>

#include "HostBuffer.h"

namespace qelt_test {

class GuardedBytes {
public:
    // Size bytes, each set to Fill, followed by the inaccessible page.
    explicit GuardedBytes(std::size_t Size, unsigned char Fill = FillPattern) {
        const auto Page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        Length_ = (Size + Page - 1) / Page * Page + Page;
        void* Map = mmap(nullptr, Length_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (Map == MAP_FAILED) throw std::runtime_error("mmap failed");
        Base_ = static_cast<unsigned char*>(Map);
        if (mprotect(Base_ + Length_ - Page, Page, PROT_NONE) != 0) {
            munmap(Base_, Length_);
            throw std::runtime_error("mprotect failed");
        }
        End_ = Base_ + Length_ - Page;
        Data_ = End_ - Size;
        std::memset(Data_, Fill, Size);
    }
    ~GuardedBytes() { munmap(Base_, Length_); }
    GuardedBytes(const GuardedBytes&) = delete;
    GuardedBytes& operator=(const GuardedBytes&) = delete;

    unsigned char* Data() const { return Data_; }
    // The first byte that faults.
    unsigned char* End() const { return End_; }

private:
    unsigned char* Base_;
    unsigned char* Data_;
    unsigned char* End_;
    std::size_t Length_;
};

}  // namespace qelt_test
