/*
 * Turns libsecret's asynchronous calls into blocking ones. A call to the backend builds an
 * Operation, starts a libsecret step with that Operation as callback data, and iterates a private
 * main context until the result lands. The service is opened by the first call and kept for later
 * ones. While a step runs, the service carries a pointer to the current Operation, through which
 * the replaced prompt methods stop and restart the time limit. The service and that pointer are
 * shared state without a lock, so calls must not overlap.
 */
#include "framework/secrets/libsecret_backend.h"

#include <libsecret/secret.h>

#include <string>
#include <utility>

namespace nuvel::fw {
namespace {

// One call into the secret service, run to its end on the backend's own main context. The
// service gets `answer_limit` to answer; the clock stops while a keyring prompt waits for the
// user, who may take as long as they need.
class Operation {
 public:
  Operation(GMainContext* context, std::chrono::milliseconds answer_limit)
      : context_(context), answer_limit_(answer_limit), cancellable_(g_cancellable_new()) {
    arm();
  }
  // The timer's callback holds a bare pointer to this object, so the timer has to be gone before
  // the object is.
  ~Operation() {
    disarm();
    g_object_unref(cancellable_);
  }
  Operation(const Operation&) = delete;
  Operation& operator=(const Operation&) = delete;

  GCancellable* cancellable() const { return cancellable_; }

  // Every asynchronous step hands its result here; `wait` returns it.
  static void on_done(GObject*, GAsyncResult* result, gpointer self) {
    auto* operation = static_cast<Operation*>(self);
    // The callback is only lent the result, so it takes a reference; the caller of wait has to
    // release it.
    operation->result_ = G_ASYNC_RESULT(g_object_ref(result));
  }
  // Blocks by iterating the context, which also runs the timer and the prompt callbacks. The time
  // limit does not end the loop by itself: the step does, once its cancellation is reported
  // through on_done. Clearing result_ lets one Operation wait for a second step, as run does when
  // it opens the service first.
  GAsyncResult* wait() {
    while (result_ == nullptr) g_main_context_iteration(context_, TRUE);
    GAsyncResult* result = result_;
    result_ = nullptr;
    return result;
  }

  void prompt_opened() { disarm(); }
  // A dismissal sticks for the rest of the operation. The limit starts over in full, because arm
  // makes a new timer: with 5000 ms, a prompt opened after 4000 ms leaves 5000 ms once it closes.
  void prompt_closed(bool dismissed) {
    dismissed_ = dismissed_ || dismissed;
    arm();
  }

  // The error of a step that failed, in the terms the store's fallback line uses.
  std::string failure(GError* error) const {
    std::string text;
    // A timeout reaches the step as a cancellation, so the flag is tested before the error, whose
    // text would speak of that alone.
    if (timed_out_) {
      text = "the secret service did not answer within " + std::to_string(answer_limit_.count()) +
             " ms";
    } else if (dismissed_) {
      text = "the keyring prompt was dismissed";
    } else {
      text = error != nullptr && error->message != nullptr ? error->message
                                                           : "unknown secret service error";
    }
    // The error is consumed here, null included; the caller must not use its own pointer to it
    // afterwards.
    g_clear_error(&error);
    return text;
  }
  bool dismissed() const { return dismissed_; }

 private:
  static gboolean on_limit(gpointer self) {
    auto* operation = static_cast<Operation*>(self);
    operation->timer_ = nullptr;
    operation->timed_out_ = true;
    // Cancelling, instead of leaving wait early, lets the step finish and report while this object
    // still exists.
    g_cancellable_cancel(operation->cancellable_);
    return G_SOURCE_REMOVE;
  }
  void arm() {
    disarm();
    // The source is attached by hand because g_timeout_add would put it on the default context,
    // which wait does not iterate.
    timer_ = g_timeout_source_new(static_cast<guint>(answer_limit_.count()));
    g_source_set_callback(timer_, &Operation::on_limit, this, nullptr);
    g_source_attach(timer_, context_);
  }
  void disarm() {
    if (timer_ == nullptr) return;
    g_source_destroy(timer_);
    g_source_unref(timer_);
    timer_ = nullptr;
  }

  GMainContext* context_;
  std::chrono::milliseconds answer_limit_;
  GCancellable* cancellable_;
  GSource* timer_ = nullptr;
  GAsyncResult* result_ = nullptr;
  bool timed_out_ = false;
  bool dismissed_ = false;
};

// A SecretService that tells the running operation when a prompt opens and closes.
struct WatchedService {
  // GObject needs the parent instance as the first member, so that a pointer to this struct also
  // serves as a SecretService pointer.
  SecretService parent;
};
struct WatchedServiceClass {
  SecretServiceClass parent_class;
};

// Generates watched_service_get_type and relies on watched_service_init and
// watched_service_class_init below having exactly these names.
G_DEFINE_TYPE(WatchedService, watched_service, SECRET_TYPE_SERVICE)

constexpr const char* kOperationKey = "nuvel-operation";

// Answers null outside a step, since run sets the key just around it; callers have to test for
// that.
Operation* operation_of(SecretService* service) {
  return static_cast<Operation*>(g_object_get_data(G_OBJECT(service), kOperationKey));
}

// Made in watched_prompt_async and deleted in on_prompted. The service pointer holds no reference
// of its own; the task keeps its source object, the same service, alive.
struct PromptCall {
  SecretService* service;
  GTask* task;
};

void on_prompted(GObject* source, GAsyncResult* result, gpointer data) {
  auto* call = static_cast<PromptCall*>(data);
  GError* error = nullptr;
  GVariant* value = secret_prompt_perform_finish(SECRET_PROMPT(source), result, &error);
  // A dismissed prompt answers no value and no error; it goes on as an error, which is what
  // every step of libsecret that prompts can pass on.
  bool dismissed = value == nullptr && error == nullptr;
  if (dismissed) {
    error =
        g_error_new_literal(G_IO_ERROR, G_IO_ERROR_CANCELLED, "the keyring prompt was dismissed");
  }
  // The limit runs again before the task returns, so that the remainder of the libsecret step is
  // covered by it.
  if (Operation* operation = operation_of(call->service)) operation->prompt_closed(dismissed);
  if (error != nullptr) {
    g_task_return_error(call->task, error);
  } else {
    // The task owns the value until watched_prompt_finish takes it, and frees it with this
    // function if nobody does. In the other branch it takes over the error.
    g_task_return_pointer(call->task, value, reinterpret_cast<GDestroyNotify>(g_variant_unref));
  }
  g_object_unref(call->task);
  delete call;
}

// Performs the prompt itself: libsecret's own asynchronous prompt step never finishes when the
// user dismisses the prompt (it returns a missing error).
void watched_prompt_async(SecretService* self, SecretPrompt* prompt,
                          const GVariantType* return_type, GCancellable* cancellable,
                          GAsyncReadyCallback callback, gpointer user_data) {
  if (Operation* operation = operation_of(self)) operation->prompt_opened();
  auto* call = new PromptCall{self, g_task_new(self, cancellable, callback, user_data)};
  secret_prompt_perform(prompt, nullptr, return_type, cancellable, on_prompted, call);
}

GVariant* watched_prompt_finish(SecretService*, GAsyncResult* result, GError** error) {
  return static_cast<GVariant*>(g_task_propagate_pointer(G_TASK(result), error));
}

// The two methods have to be replaced together: watched_prompt_finish reads its result from the
// GTask that watched_prompt_async creates.
void watched_service_class_init(WatchedServiceClass* klass) {
  SecretServiceClass* service = SECRET_SERVICE_CLASS(klass);
  service->prompt_async = watched_prompt_async;
  service->prompt_finish = watched_prompt_finish;
}

void watched_service_init(WatchedService*) {}

class LibsecretBackend final : public SecretBackend {
 public:
  LibsecretBackend(std::string schema_name, std::string label_prefix,
                   std::chrono::milliseconds answer_limit)
      : schema_name_(std::move(schema_name)),
        label_prefix_(std::move(label_prefix)),
        answer_limit_(answer_limit),
        context_(g_main_context_new()) {
    // The schema keeps a bare pointer into schema_name_, which therefore must not change while the
    // backend lives.
    schema_.name = schema_name_.c_str();
    // Without flags the schema name takes part in the search, so an item with the same key under
    // another schema does not match.
    schema_.flags = SECRET_SCHEMA_NONE;
    schema_.attributes[0] = {"key", SECRET_SCHEMA_ATTRIBUTE_STRING};
    // The null name ends the attribute list.
    schema_.attributes[1] = {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING};
  }
  ~LibsecretBackend() override {
    if (service_ != nullptr) g_object_unref(service_);
    g_main_context_unref(context_);
  }
  LibsecretBackend(const LibsecretBackend&) = delete;
  LibsecretBackend& operator=(const LibsecretBackend&) = delete;

  Result<std::optional<std::string>> get(const std::string& key) override {
    return run([&](Operation& operation) -> Result<std::optional<std::string>> {
      GHashTable* attributes = attributes_for(key);
      secret_service_lookup(service_, &schema_, attributes, operation.cancellable(),
                            &Operation::on_done, &operation);
      g_hash_table_unref(attributes);
      GAsyncResult* result = operation.wait();
      GError* error = nullptr;
      SecretValue* value = secret_service_lookup_finish(service_, result, &error);
      g_object_unref(result);
      // A dismissal is a failure even if the step reports no error; otherwise the missing value
      // would pass for a key that was never stored.
      if (error != nullptr || operation.dismissed()) {
        if (value != nullptr) secret_value_unref(value);
        return fail(operation.failure(error));
      }
      // Neither value nor error: the key has no item, which is a success with an empty optional.
      if (value == nullptr) return std::optional<std::string>();
      const gchar* text = secret_value_get_text(value);
      // The text belongs to the SecretValue and has to be copied before the release below. A
      // secret that is not plain text gives null here and is answered as an empty string.
      std::string copy(text != nullptr ? text : "");
      secret_value_unref(value);
      return copy;
    });
  }

  Status set(const std::string& key, const std::string& value) override {
    return run([&](Operation& operation) -> Status {
      GHashTable* attributes = attributes_for(key);
      std::string label = label_prefix_ + key;
      // With -1 libsecret measures the text up to its first NUL, so a value must not contain one;
      // the plug-in turns such values away beforehand.
      SecretValue* secret = secret_value_new(value.c_str(), -1, "text/plain");
      secret_service_store(service_, &schema_, attributes, SECRET_COLLECTION_DEFAULT, label.c_str(),
                           secret, operation.cancellable(), &Operation::on_done, &operation);
      secret_value_unref(secret);
      g_hash_table_unref(attributes);
      GAsyncResult* result = operation.wait();
      GError* error = nullptr;
      bool stored = secret_service_store_finish(service_, result, &error);
      g_object_unref(result);
      if (!stored || operation.dismissed()) return fail(operation.failure(error));
      return {};
    });
  }

  Status remove(const std::string& key) override {
    return run([&](Operation& operation) -> Status {
      GHashTable* attributes = attributes_for(key);
      secret_service_clear(service_, &schema_, attributes, operation.cancellable(),
                           &Operation::on_done, &operation);
      g_hash_table_unref(attributes);
      GAsyncResult* result = operation.wait();
      GError* error = nullptr;
      // FALSE without an error only means that nothing was stored.
      secret_service_clear_finish(service_, result, &error);
      g_object_unref(result);
      if (error != nullptr || operation.dismissed()) return fail(operation.failure(error));
      return {};
    });
  }

 private:
  // Runs `step` with the service open, on this backend's main context (the service's signals,
  // prompts' included, are delivered there).
  template <typename Step>
  auto run(Step step) -> decltype(step(std::declval<Operation&>())) {
    using Answer = decltype(step(std::declval<Operation&>()));
    // An asynchronous step reports to the context that is the thread's default when it starts.
    // Without this push the results would go to a context that wait does not iterate, and wait
    // would not return.
    g_main_context_push_thread_default(context_);
    // The inner function brings its early return for a failed open past the pop below as well, and
    // ends the Operation before the context is popped.
    Answer answer = [&]() -> Answer {
      Operation operation(context_, answer_limit_);
      // Opening and the step share one Operation and so one limit: if opening takes 2000 of 5000
      // ms, the step has 3000 ms left, unless a prompt restarts the clock.
      if (service_ == nullptr) {
        secret_service_open(watched_service_get_type(), nullptr, SECRET_SERVICE_NONE,
                            operation.cancellable(), &Operation::on_done, &operation);
        GAsyncResult* result = operation.wait();
        GError* error = nullptr;
        // A failed open leaves service_ null, so a later call would try to open it again.
        service_ = secret_service_open_finish(result, &error);
        g_object_unref(result);
        if (service_ == nullptr) return fail(operation.failure(error));
      }
      g_object_set_data(G_OBJECT(service_), kOperationKey, &operation);
      Answer value = step(operation);
      // The Operation lives on this stack frame, so the pointer is cleared before it goes; a
      // prompt callback that came later would find null.
      g_object_set_data(G_OBJECT(service_), kOperationKey, nullptr);
      return value;
    }();
    g_main_context_pop_thread_default(context_);
    return answer;
  }

  // The caller owns the table. The name "key" is a literal and gets no free function, while the
  // value is a copy that goes with the table.
  GHashTable* attributes_for(const std::string& key) {
    GHashTable* attributes = g_hash_table_new_full(g_str_hash, g_str_equal, nullptr, g_free);
    g_hash_table_insert(attributes, const_cast<char*>("key"), g_strdup(key.c_str()));
    return attributes;
  }

  std::string schema_name_;
  std::string label_prefix_;
  std::chrono::milliseconds answer_limit_;
  // Private to the backend, so that waiting here does not run sources of the program's main loop.
  GMainContext* context_;
  SecretService* service_ = nullptr;
  SecretSchema schema_{};
};

}  // namespace

std::unique_ptr<SecretBackend> make_libsecret_backend(std::string schema_name,
                                                      std::string label_prefix,
                                                      std::chrono::milliseconds answer_limit) {
  return std::make_unique<LibsecretBackend>(std::move(schema_name), std::move(label_prefix),
                                            answer_limit);
}

}  // namespace nuvel::fw
