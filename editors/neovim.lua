-- quillane as the language server of Python buffers, on Neovim 0.7 (Debian 12) and later:
-- paste this into init.lua (or put the file in ~/.config/nvim/plugin/).
local quillane = { cmd = { 'quillane', 'lsp' } }
vim.api.nvim_create_autocmd('FileType', {
  pattern = 'python',
  callback = function(args)
    if not (quillane.client and vim.lsp.get_client_by_id(quillane.client)) then
      quillane.client = vim.lsp.start_client({
        name = 'quillane',
        cmd = quillane.cmd,
        root_dir = vim.fn.getcwd(),
        on_exit = function(code) if quillane.on_exit then quillane.on_exit(code) end end,
      })
    end
    vim.lsp.buf_attach_client(args.buf, quillane.client)
  end,
})
return quillane
