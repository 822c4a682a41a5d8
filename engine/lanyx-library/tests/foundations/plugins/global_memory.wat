;; Exports a global under the name "memory".
(module (global (export "memory") i32 (i32.const 0)))
