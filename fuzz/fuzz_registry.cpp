// The settings store against a simple model: a tree of keys with values, names compared after
// case folding and otherwise exactly as given.
#include <QString>

#include <algorithm>
#include <map>
#include <memory>

#include "fuzzsupport.h"
#include "registry.h"

namespace {

using plat::registry::Value;

// Names the operations draw from: case pairs, folds that differ in length, a byte-order mark,
// bytes that are not UTF-8, the empty name.
const char* const kNames[] = {"a", "A", "b", "\xC3\x89", "\xC3\xA9", "\xC3\x9F", "ss", "SS", ("\xEF\xBB\xBF" "a"),
                              "\xEF\xBB\xBF", "", "\xC3", "\xC4\xB0", "i", "x y"};

// Text that survives a UTF-8 round trip and holds no replacement character gets Unicode case
// folding; anything else only has ASCII A to Z lowered and keeps its other bytes, so a lone lead
// byte from kNames is compared byte for byte.
std::string Fold(const std::string& name) {
  const QByteArray bytes = QByteArray::fromStdString(name);
  const QString text = QString::fromUtf8(bytes);
  if (text.toUtf8() == bytes && !text.contains(QChar::ReplacementCharacter))
    return text.toCaseFolded().toStdString();
  std::string out = name;
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Sub keys are mapped by folded name, so two names that differ only in case reach the same child,
// while `name` keeps the spelling first written.
struct Key {
  std::string name;                            // as first written
  std::map<std::string, std::unique_ptr<Key>> keys;  // by folded name
  std::vector<Value> values;                   // in the order first written
  // Linear search on folded names; the pointer it returns is into `values` and is only good until
  // that vector next grows or shrinks.
  Value* Find(const std::string& n) {
    for (Value& v : values)
      if (Fold(v.name) == Fold(n)) return &v;
    return nullptr;
  }
};

// Past the end, next() yields 0, so an operation cut short by the input still completes with zero
// choices.
struct Reader {
  const std::uint8_t* p;
  const std::uint8_t* end;
  bool more() const { return p < end; }
  std::uint8_t next() { return p < end ? *p++ : 0; }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::Init(argc, argv, fuzz::App::None);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  plat::registry::DeleteTree(HKEY_CURRENT_USER, "Fuzz");
  Key root{"Fuzz", {}, {}};
  // A store that cannot create the harness's own key ends the run, since no check below could
  // hold.
  if (plat::registry::CreateKey(HKEY_CURRENT_USER, "Fuzz")) fuzz::Fail("store");
  // At most 400 bytes are read, which bounds the number of operations for each input.
  Reader in{data, data + std::min<std::size_t>(size, 400)};
  while (in.more()) {
    const std::uint8_t op = in.next() % 7;
    // A path of one to three names below the harness's key.
    std::vector<std::string> names;
    for (int n = 1 + in.next() % 3; n > 0; --n) names.push_back(kNames[in.next() % std::size(kNames)]);
    // A path with an empty name is dropped whole; the bytes for it have already been consumed.
    if (std::any_of(names.begin(), names.end(), [](const std::string& n) { return n.empty(); })) continue;
    std::string path = "Fuzz";
    for (const std::string& n : names) path += "\\" + n;
    Key* parent = &root;
    Key* key = &root;
    // Walks the model along the path: `key` becomes null at the first missing name, and `parent`
    // is the node above the last name, which the delete cases use.
    for (const std::string& n : names) {
      parent = key;
      auto it = key ? key->keys.find(Fold(n)) : decltype(key->keys.end()){};
      key = key && it != key->keys.end() ? it->second.get() : nullptr;
    }
    const std::string valueName = kNames[in.next() % std::size(kNames)];
    // The data is one to three copies of a single digit.
    const std::string bytes(1 + in.next() % 3, static_cast<char>('0' + in.next() % 10));
    std::uint32_t rc = 0;
    switch (op) {
      case 0:  // create the key and its parents
      case 1: {  // set a value
        // Creating a key and setting a value both create missing parents, must succeed on every
        // path, and are mirrored by creating the missing model nodes.
        rc = op == 0 ? plat::registry::CreateKey(HKEY_CURRENT_USER, path)
                     : plat::registry::SetValue(HKEY_CURRENT_USER, path, valueName, REG_SZ, bytes);
        fuzz::Check(rc == ERROR_SUCCESS, "create or set", path);
        Key* k = &root;
        for (const std::string& n : names) {
          // operator[] inserts an empty slot for a new folded name, so writing "A" after "a"
          // reuses the node and keeps the name "a".
          auto& slot = k->keys[Fold(n)];
          if (!slot) slot.reset(new Key{n, {}, {}});
          k = slot.get();
        }
        if (op == 1) {
          // An existing value keeps the name it was first written with; only its data is replaced.
          if (Value* v = k->Find(valueName)) v->data = bytes;
          else k->values.push_back(Value{valueName, REG_SZ, bytes});
        }
        break;
      }
      case 2: {  // query a value
        Value got;
        rc = plat::registry::QueryValue(HKEY_CURRENT_USER, path, valueName, &got);
        Value* want = key ? key->Find(valueName) : nullptr;
        // The query succeeds exactly when the model holds the value, and it must return the stored
        // spelling of the name, not the one asked for.
        fuzz::Check((rc == ERROR_SUCCESS) == (want != nullptr), "value found", path + " / " + valueName);
        if (want) fuzz::Check(got.name == want->name && got.data == want->data, "value read", path);
        break;
      }
      case 3: {  // delete a value
        rc = plat::registry::DeleteValue(HKEY_CURRENT_USER, path, valueName);
        Value* want = key ? key->Find(valueName) : nullptr;
        fuzz::Check((rc == ERROR_SUCCESS) == (want != nullptr), "value deleted", path);
        // The pointer from Find minus the start of `values` gives the index to erase.
        if (want) key->values.erase(key->values.begin() + (want - key->values.data()));
        break;
      }
      case 4: {  // delete a key without sub keys
        rc = plat::registry::DeleteKey(HKEY_CURRENT_USER, path);
        // Values do not stop a key from being deleted, but sub keys do.
        const bool can = key && key->keys.empty();
        fuzz::Check((rc == ERROR_SUCCESS) == can, "key deleted", path);
        if (can) parent->keys.erase(Fold(names.back()));
        break;
      }
      case 5: {  // delete a tree
        rc = plat::registry::DeleteTree(HKEY_CURRENT_USER, path);
        fuzz::Check((rc == ERROR_SUCCESS) == (key != nullptr), "tree deleted", path);
        // A tree is removed whether or not it has children, so the whole subtree goes from the
        // model.
        if (key) parent->keys.erase(Fold(names.back()));
        break;
      }
      case 6: {  // list sub keys and values
        std::vector<std::string> keys;
        std::vector<Value> values;
        rc = plat::registry::EnumKeys(HKEY_CURRENT_USER, path, &keys);
        fuzz::Check((rc == ERROR_SUCCESS) == (key != nullptr), "key listed", path);
        if (!key) break;
        // Sub keys are only counted, while values are compared in the order they were first
        // written.
        fuzz::Check(keys.size() == key->keys.size(), "sub key count", path);
        plat::registry::EnumValues(HKEY_CURRENT_USER, path, &values);
        fuzz::Check(values.size() == key->values.size(), "value count", path);
        for (std::size_t i = 0; i < values.size(); ++i)
          fuzz::Check(values[i].name == key->values[i].name && values[i].data == key->values[i].data,
                      "value order", path);
        break;
      }
    }
  }
  return 0;
}
