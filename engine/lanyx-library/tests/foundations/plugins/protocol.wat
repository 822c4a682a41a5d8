;; A plugin exercising every path of the call protocol.
(module
  (import "lanyx_env" "wasm_minimal_protocol_write_args_to_buffer" (func $write (param i32)))
  (import "lanyx_env" "wasm_minimal_protocol_send_result_to_host" (func $send (param i32 i32)))
  (memory (export "memory") 1)
  (data (i32.const 0) "Hello from wasm!")
  (data (i32.const 32) "\ff\fe")
  (global $calls (mut i32) (i32.const 0))

  ;; Sends the greeting.
  (func (export "hello") (result i32)
    (call $send (i32.const 0) (i32.const 16))
    (i32.const 0))
  ;; Its arguments, back to back.
  (func (export "concat") (param $a i32) (param $b i32) (result i32)
    (call $write (i32.const 1024))
    (call $send (i32.const 1024) (i32.add (local.get $a) (local.get $b)))
    (i32.const 0))
  (func (export "echo") (param $a i32) (result i32)
    (call $write (i32.const 1024))
    (call $send (i32.const 1024) (local.get $a))
    (i32.const 0))
  ;; Fails with its argument as the message.
  (func (export "fail") (param $a i32) (result i32)
    (call $write (i32.const 1024))
    (call $send (i32.const 1024) (local.get $a))
    (i32.const 1))
  (func (export "fail_utf8") (result i32)
    (call $send (i32.const 32) (i32.const 2))
    (i32.const 1))
  (func (export "status_two") (result i32) (i32.const 2))
  (func (export "nothing") (result i32) (i32.const 0))
  ;; Reads past the end of its one page.
  (func (export "read_oob") (result i32)
    (call $send (i32.const 65536) (i32.const 16))
    (i32.const 0))
  ;; Writes a 5-byte argument past the end.
  (func (export "write_oob") (param i32) (result i32)
    (call $write (i32.const 65534))
    (i32.const 0))
  (func (export "trap") (result i32) unreachable)
  (func (export "wide") (param i64) (result i32) (i32.const 0))
  (func (export "no_result") (param i32))
  ;; Counts its calls in a global and reports the count as one byte.
  (func (export "count") (param i32) (result i32)
    (global.set $calls (i32.add (global.get $calls) (i32.const 1)))
    (i32.store8 (i32.const 2048) (global.get $calls))
    (call $send (i32.const 2048) (i32.const 1))
    (i32.const 0))
  ;; Stores its argument at 4096 (length at 4092); `get` sends it back.
  (func (export "set") (param $a i32) (result i32)
    (i32.store (i32.const 4092) (local.get $a))
    (call $write (i32.const 4096))
    (i32.const 0))
  (func (export "get") (result i32)
    (call $send (i32.const 4096) (i32.load (i32.const 4092)))
    (i32.const 0))
  (func (export "spin") (result i32)
    (loop $forever (br $forever))
    (i32.const 0))
  ;; Grows by a page at a time until growing fails, then reports failure.
  (func (export "hog") (result i32)
    (block $done
      (loop $more
        (br_if $done (i32.eq (memory.grow (i32.const 1024)) (i32.const -1)))
        (br $more)))
    (i32.const 1)))
