#pragma once
// What the MP3 engine and the reader's compression dialog work on, behind interfaces so that
// their logic can be driven by tests: the registry values of the job, the messages to and from
// other windows, and the files.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engineprotocol.h"
#include "ipc.h"

class IJobStore {
 public:
  virtual ~IJobStore() = default;
  // The text of a value under the suite's key of the current user; "" when missing.
  virtual std::string Read(const char* key, const char* value) = 0;
  // False, with the last error set, when the store did not take it.
  virtual bool Write(const char* key, const char* value, const std::string& text) = 0;
  virtual void Delete(const char* key, const char* value) = 0;
};

class IMessenger {
 public:
  using Handler = std::function<plat::ipc::LRESULT(std::uint32_t, plat::ipc::WPARAM, plat::ipc::LPARAM)>;
  virtual ~IMessenger() = default;
  // Creates the program's own window taking the given numbers from other programs; 0 on failure.
  virtual plat::ipc::WindowHandle OpenWindow(std::initializer_list<std::uint32_t> accepted,
                                             Handler handler) = 0;
  virtual bool IsWindow(plat::ipc::WindowHandle window) = 0;
  virtual plat::ipc::LRESULT Send(plat::ipc::WindowHandle window, std::uint32_t msg,
                                  plat::ipc::WPARAM wParam, plat::ipc::LPARAM lParam) = 0;
  virtual void BringToFront(plat::ipc::WindowHandle window) = 0;
};

class IFileSystem {
 public:
  virtual ~IFileSystem() = default;
  virtual bool Exists(const std::string& path);        // a file or folder; last error set if not
  // The job's names come from the store: only a regular file of this user is deleted, anything
  // else stays and the last error says what it is. True when nothing is there.
  virtual bool DeleteFile(const std::string& path);
  // Never replaces an existing target; copies across file systems.
  virtual bool MoveNoReplace(const std::string& from, const std::string& to);
};

// The suite's registry store, the message layer, the real files.
std::unique_ptr<IJobStore> MakeRegistryJobStore();
std::unique_ptr<IMessenger> MakeIpcMessenger();
