;; Its start function never returns.
(module
  (memory (export "memory") 1)
  (func $start (loop $forever (br $forever)))
  (start $start))
